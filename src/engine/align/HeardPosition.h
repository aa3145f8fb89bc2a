#pragma once

#include "wave/StreamClock.h"

#include <cstdint>
#include <vector>

// Which of an output stream's header frames the listener hears now, from the stream's clock:
// each period's stamp says when its first frame reaches the converter, and the stream's clock
// read now says how far the listener has come since. The read-ahead and the buffers of the
// device and the sound server all lie between what the run has handed over and this.
//
// Engine thread only. Header frames are counted from the stream's first, as in ClockStamp.
class HeardPosition
{
public:
    explicit HeardPosition(uint32_t rate);

    // The stamps taken from the stream since the last call, oldest first.
    void add(const std::vector<ClockStamp> &stamps);

    // Header frames heard by stream time `now` (the stream's clock read after the stamps were
    // taken; 0 when the device cannot tell, which counts as the moment of the latest period).
    // Never less than an earlier answer. Nothing when no period was stamped with a time yet.
    bool heardData(double now, uint64_t &frames);

private:
    // Frames of the stream (silence included) heard by `now`, from the latest timed period.
    bool heardStreamFrame(double now, uint64_t &frame) const;
    uint64_t dataAt(uint64_t frame);

    const double rate_;
    // The periods from the one being heard on; the older ones are dropped as the listener
    // passes them.
    std::vector<ClockStamp> periods_;
    uint64_t heard_ = 0;
};
