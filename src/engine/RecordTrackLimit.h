#pragma once

// How many tracks may be set to record at once: one input channel goes to each, and the input has
// at most two. The window's track strip and tamrix-cli's set command both refuse more, in the
// same words.
inline constexpr int maxRecordTracks = 2;
inline constexpr const char *recordTrackLimitMessage
    = "No more than two tracks can be set to record at a time";

inline bool tooManyRecordTracks(int count)
{
    return count > maxRecordTracks;
}
