// The period a PortAudio stream is opened with, from the engine's buffering.
#include "wave/portaudio/PortAudioDevices.h"

#include <gtest/gtest.h>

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
        {"mixed late, a quarter-second header: 5 ms", 44100, {11025, 8, false, true}, 221},
        {"mixed late and timed: 5 ms", 44100, {11025, 8, true, true}, 221},
        {"mixed late, a header shorter than 5 ms: as it is", 44100, {100, 8, false, true}, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(periodFrames(c.rate, c.hint), c.frames) << c.name;
}

} // namespace
