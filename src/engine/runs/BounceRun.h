#pragma once

#include <cstdint>
#include <string>

class OvWaveMultitrack;

// Tracks of a recording mixed into one or two of its tracks.
struct TrackBounce
{
    uint8_t sources = 0; // bit t - 1 for track t: the tracks mixed
    int firstTarget = 0; // from 1: the mono mix, or the left side of a stereo one
    int secondTarget = 0; // from 1: the right side; 0 for a mono mix into firstTarget alone
    bool clearSources = false; // the sources that are not targets are silent afterwards

    bool stereo() const { return secondTarget != 0; }
    // Bit t - 1 for each target.
    uint8_t targets() const;
    // Bit t - 1 for each track the bounce writes: the targets, and the cleared sources.
    uint8_t changedTracks() const;
};

// Why a bounce into a protected recording is refused, before anything is chosen.
std::string protectedBounceText(const OvWaveMultitrack &engine);

// "tracks 1, 2 and 5", "track 3": the tracks of a set of bits, for messages.
std::string trackListText(uint8_t tracks);

// Mixes the sources of the engine's recording (RecordingFileName), with their volumes and pans as
// the engine has them, into the targets, over the whole recording: a mono mix into one target, a
// stereo one into two (left into the first). Every sample equals the mixdown of those tracks in
// that channel mode. The targets may be among the sources; every other track keeps its samples.
//
// Pass by pass, what a pass is about to overwrite is held first in a file of no name beside the
// recording, then in the undo journal (one step for the whole bounce, while the undo budget is
// on), and only then written; a bounce stopped (Playing going down) or failed at any pass writes
// back what it held, so the recording is as before, and the journal keeps no step of it. False,
// with a message through the host naming the reason, when the bounce is refused (a protected
// recording, no such track) or fails; true when it bounced or was stopped, Interrupted telling
// which. The caller gives the go-ahead (RunState::goAhead with RunKind::Mixdown) first; the
// progress observer, when set, follows the frames. Runs on the engine thread, between runs.
bool BounceTracks(OvWaveMultitrack &engine, const TrackBounce &bounce);
