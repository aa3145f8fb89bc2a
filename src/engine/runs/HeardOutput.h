#pragma once

#include "engine/align/HeardPosition.h"
#include "engine/runs/HeardLevels.h"

#include <cstdint>
#include <vector>

class OvWaveMultitrack;

// What a run that plays shows while it goes on: the position (time label, progress, the card's
// frame the waveform cursor follows) and the playback meters of the frame being heard now, from
// the output stream's clock, rather than of the frames read ahead or mixed.
//
// Engine thread. A service whose streams keep no clock leaves the frames the device has taken
// back as the best there is.
class HeardOutput
{
public:
    explicit HeardOutput(OvWaveMultitrack &engine);

    // The run plays the span from firstFrame up to (not including) endFrame.
    void start(int64_t firstFrame, int64_t endFrame);
    int64_t firstFrame() const { return first_; }
    // Where the mix stamps its meter values.
    HeardLevels &levels() { return levels_; }
    // A header of `frames` frames went to the device, or came back from it.
    void queued(int64_t frames) { queued_ += frames; }
    void returned(int64_t frames) { returned_ += frames; }
    // The output's stamps taken since the last call, oldest first.
    void add(const std::vector<ClockStamp> &stamps) { position_.add(stamps); }
    // Shows the frame heard by stream time `now` (the output's clock read after the stamps were
    // taken), and the levels that came due by then; the record tracks' meters are left to the
    // input when exceptRecordTracks.
    void show(double now, bool exceptRecordTracks);
    // The run played out to its end: the end is what was heard last.
    void showEnd(bool exceptRecordTracks);

private:
    void showAt(int64_t frame, bool exceptRecordTracks);

    OvWaveMultitrack &e_;
    HeardPosition position_;
    HeardLevels levels_;
    int64_t first_ = 1;
    int64_t end_ = 1;
    int64_t queued_ = 0;
    int64_t returned_ = 0;
};
