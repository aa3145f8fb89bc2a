// The stream clocks on the hand-driven virtual card: an input frame's ADC time must equal the DAC
// time of the output frame it holds, whatever the card's loopback delay, since the overdub lines
// takes up by exactly that.

#include "VirtualCardSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

constexpr uint32_t Rate = 8000;

WAVEFORMATEX monoFormat()
{
    WAVEFORMATEX format;
    format.nChannels = 1;
    format.nSamplesPerSec = Rate;
    format.nAvgBytesPerSec = Rate * 2;
    format.nBlockAlign = 2;
    return format;
}

// The time of header frame `frame` by the stamps that hold it; nothing when none does.
std::optional<double> timeOf(const std::vector<ClockStamp> &stamps, uint64_t frame)
{
    for (const ClockStamp &stamp : stamps) {
        if (frame >= stamp.dataFrame && frame < stamp.dataFrame + stamp.dataFrames)
            return stamp.time + double(frame - stamp.dataFrame) / Rate;
    }
    return std::nullopt;
}

class StreamClockDelay : public testing::TestWithParam<uint32_t>
{
};

TEST_P(StreamClockDelay, AnInputFrameLeftTheConverterWhenTheFrameItHoldsWasPlayed)
{
    VirtualConfig config;
    config.latencyFrames = GetParam();
    HandDrivenCard t(config);
    const WAVEFORMATEX format = monoFormat();
    const HWAVEOUT out = t.openOutput(format);
    const HWAVEIN in = t.openInput(format);
    // Output frame i holds i + 1, so each recorded sample names the frame it heard.
    constexpr size_t Frames = 700;
    HeaderBuffer &played = t.newBuffer(Frames * 2);
    played.fillRamp(1);
    constexpr size_t Silent = 50; // the output runs silent first: its header frames start later
    HeaderBuffer &recorded = t.newBuffer((Silent + Frames + config.latencyFrames) * 2);
    t.add(in, recorded);
    ASSERT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
    t.card.advance(Silent);
    t.write(out, played);
    for (size_t step = 0; step < Frames + config.latencyFrames; step += 97)
        t.card.advance(97);

    std::vector<ClockStamp> output, input;
    ASSERT_GT(t.card.takeClockStamps(out, output), 0u);
    ASSERT_GT(t.card.takeClockStamps(in, input), 0u);
    EXPECT_EQ(t.card.takeClockStamps(in, input), 0u) << "each stamp is taken once";
    EXPECT_EQ(t.card.takeClockStamps(in + out + 1, input), 0u);
    size_t checked = 0;
    for (uint64_t j = 0; j < recorded.data.size() / 2; ++j) {
        const int16_t heard = recorded.samples(j + 1)[j];
        if (heard == 0)
            continue;
        const auto adc = timeOf(input, j);
        const auto dac = timeOf(output, uint64_t(heard - 1));
        ASSERT_TRUE(adc && dac) << "frame " << j;
        ASSERT_NEAR(*adc, *dac, 0.1 / Rate) << "input frame " << j << " heard " << heard;
        ++checked;
    }
    EXPECT_EQ(checked, Frames);
}

INSTANTIATE_TEST_SUITE_P(Delays, StreamClockDelay, testing::Values(0u, 1u, 300u));

} // namespace
