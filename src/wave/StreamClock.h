#pragma once

#include "wave/SpscRing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One period of an open stream as the device's clock saw it. Times are seconds on the one clock
// that a backend's streams share, so an output's times and an input's can be compared.
//
// Header frames are counted from the stream's open: an output's frames rendered from headers, an
// input's frames stored into headers. A period's header frames are always its first frames.
struct ClockStamp
{
    uint64_t frame = 0; // frames of the stream before this period
    uint64_t dataFrame = 0; // header frames of the stream before this period
    uint32_t dataFrames = 0; // header frames in this period
    uint32_t frames = 0; // frames in this period, silence or dropped input included
    // When the period's first frame reaches the converter (output) or left it (input); 0 when
    // the device did not say.
    double time = 0;
    double now = 0; // the clock when the period was handed over
    double latency = 0; // seconds the stream reported between `time` and `now`, at most
};

// The stamps of one stream, from its audio thread to the engine's. The audio side never waits
// and never allocates; when the engine has not taken the stamps for a whole ring's worth of
// periods, the newest ones are dropped and counted.
class StreamClock
{
public:
    static constexpr size_t Capacity = 4096;

    StreamClock()
        : ring_(Capacity)
    {
    }

    // Audio thread.
    void note(const ClockStamp &stamp) noexcept
    {
        if (!ring_.push(stamp))
            dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // Engine thread: appends the stamps noted since the last call; returns how many.
    size_t take(std::vector<ClockStamp> &into)
    {
        size_t taken = 0;
        while (const ClockStamp *stamp = ring_.front()) {
            into.push_back(*stamp);
            ring_.pop();
            ++taken;
        }
        return taken;
    }

    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    SpscRing<ClockStamp> ring_;
    std::atomic<uint64_t> dropped_ {0};
};
