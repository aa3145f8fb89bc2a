// The period a PortAudio stream is opened with, from the engine's buffering.
#include "wave/portaudio/PortAudioDevices.h"

#include "engine/format/SampleRates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

namespace {

TEST(PortAudioPeriod, FollowsTheHeadersAndSplitsThemForATimedRunAndKeepsThemShortForALateMix)
{
    struct Case
    {
        const char *name;
        uint32_t rate;
        WaveBufferHint hint;
        unsigned long frames;
    };
    const Case cases[] = {
        {"no hint: 40 ms", 44100, {}, 1764},
        {"no hint, timed: 20 ms", 44100, {0, 0, true}, 882},
        {"a header of 31 ms", 44100, {1378, 8}, 1378},
        {"a quarter-second header: at most 100 ms", 32000, {8000, 8}, 3200},
        {"a header shorter than 32 frames", 44100, {10, 32}, 32},
        {"timed, 31 ms: two periods", 44100, {1378, 8, true}, 689},
        {"timed, a quarter second: 13 periods", 44100, {11025, 8, true}, 849},
        {"timed, exactly 20 ms: one period", 44100, {882, 8, true}, 882},
        {"timed, one frame over 20 ms: two", 44100, {883, 8, true}, 442},
        {"timed, 3 ms: as it is", 44100, {132, 32, true}, 132},
        {"timed, shorter than 32 frames", 44100, {10, 32, true}, 32},
        {"mixed late, a quarter-second header: 5.8 ms", 44100, {11025, 8, false, true}, 256},
        {"mixed late and timed: 5.8 ms", 44100, {11025, 8, true, true}, 256},
        {"mixed late, a header shorter than 5 ms: a power of two within it",
         44100,
         {100, 8, false, true},
         64},
    };
    for (const Case &c : cases)
        EXPECT_EQ(periodFrames(c.rate, c.hint), c.frames) << c.name;
}

// A sound server's graph runs in quanta of a power of two frames and takes the smallest that a
// client asks for, rounded down: a late mix's period of any other length drags every program on
// the server to a shorter quantum than it needs.
TEST(PortAudioPeriod, AMixedLatePeriodIsAPowerOfTwoFramesNearFiveMilliseconds)
{
    for (const int32_t rate : SampleRates) {
        for (const uint32_t header : {100u, 137u, 882u, 11025u, 88200u}) {
            const auto frames = periodFrames(uint32_t(rate), {header, 8, false, true});
            const double ms = 1000.0 * double(frames) / rate;
            SCOPED_TRACE(std::to_string(rate) + " Hz, a header of " + std::to_string(header));
            EXPECT_TRUE(std::has_single_bit(frames)) << frames << " frames";
            EXPECT_LE(frames, std::max(header, 32u));
            if (header >= 882) {
                EXPECT_GE(ms, 5.0 / std::sqrt(2.0)) << frames << " frames";
                EXPECT_LE(ms, 5.0 * std::sqrt(2.0)) << frames << " frames";
            }
        }
    }
}

} // namespace
