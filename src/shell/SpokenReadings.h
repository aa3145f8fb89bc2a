#pragma once

#include <QString>

#include <vector>

// What the reading keys tell a screen reader: the input level of the tracks set to record, and
// the position. Spoken on demand, since a level read aloud as it changes would never be quiet.
namespace SpokenReadings {

struct TrackLevel
{
    int track;
    int peak; // the highest sample level of the last moments, 0 to fullScale
    int fullScale;
    bool clipped;
};

// "Input level, track 1 −12 dB, track 2 silent", or why there is no level to read.
QString inputLevels(bool recArmed, const std::vector<TrackLevel> &tracks);

// "Position 00:01.20", with the start and stop positions while positioning is on. An empty
// counter (nothing has played yet) stands at the start.
QString position(bool recordingOpen, const QString &counter, bool positioning, const QString &start,
                 const QString &stop);

} // namespace SpokenReadings
