#pragma once

#include "wave/StreamClock.h"

#include <cstdint>
#include <functional>
#include <vector>

// A fake device's stream: `periods` periods of `period` frames at `rate`, handed over from 10 s
// on its clock.
struct FakeStream
{
    uint32_t rate = 0;
    uint32_t period = 0;
    int periods = 0;
};

// The stream's stamps: header frames from period `dataStart` on; each period's first frame at the
// converter `latency` after it was handed over, and `stray(p)` seconds more.
inline std::vector<ClockStamp> fakeStamps(const FakeStream &stream, uint32_t dataStart,
                                          double latency,
                                          const std::function<double(int)> &stray = {})
{
    std::vector<ClockStamp> out;
    for (int p = 0; p < stream.periods; ++p) {
        ClockStamp s;
        s.frame = uint64_t(p) * stream.period;
        s.dataFrame = p > int(dataStart) ? uint64_t(p - int(dataStart)) * stream.period : 0;
        s.dataFrames = p >= int(dataStart) ? stream.period : 0;
        s.frames = stream.period;
        s.now = 10 + double(p) * stream.period / stream.rate;
        s.time = s.now + latency + (stray ? stray(p) : 0.0);
        s.latency = latency;
        out.push_back(s);
    }
    return out;
}
