// A calibration on the virtual card: the delay the card adds without telling is found to the
// frame, and a card whose input does not hear its output is refused with a reason.

#include "RecordTestSupport.h"
#include "engine/runs/CalibrationRun.h"

#include <gtest/gtest.h>

namespace {

using Variables = std::map<std::string, std::string>;

struct CalibrationSetup
{
    explicit CalibrationSetup(const Variables &variables)
        : card(variables, VirtualDriver::Pacing::Manual)
        , host(*card.card, 441)
        , engine(host, card.card.get())
    {
    }

    runtest::VirtualCard card;
    recordtest::HandDrivenHost host;
    OvWaveMultitrack engine;
};

} // namespace

// The latency the card reports through its clocks, and the delay it adds without telling.
struct CardDelays
{
    uint32_t latency;
    uint32_t extra;
};

void PrintTo(const CardDelays &d, std::ostream *os)
{
    *os << "latency " << d.latency << ", extra " << d.extra;
}

class CalibrationOnTheVirtualCard : public testing::TestWithParam<CardDelays>
{
};

// Only the delay the clocks do not account for is stored: an overdub adds it to theirs.
TEST_P(CalibrationOnTheVirtualCard, FindsTheExtraDelayExactly)
{
    const CardDelays delays = GetParam();
    CalibrationSetup setup(
        Variables {{"TAMRIX_VIRTUAL_LATENCY", std::to_string(delays.latency)},
                   {"TAMRIX_VIRTUAL_EXTRA_DELAY", std::to_string(delays.extra)}});

    const CalibrationResult result = Calibrate(setup.engine, 44100);

    ASSERT_TRUE(result.measured) << result.refusal;
    EXPECT_EQ(result.roundTripFrames, int64_t(delays.latency) + delays.extra);
    EXPECT_EQ(result.clockFrames, int64_t(delays.latency));
    EXPECT_EQ(result.delayFrames, int64_t(delays.extra));
    EXPECT_GT(result.coefficient, 0.99);
    // A monitored input waits for the next period of the output, which the card runs in 441
    // frames when driven by hand.
    EXPECT_EQ(result.outputPeriodFrames, 441);
    EXPECT_EQ(result.monitorRoundTripFrames(), result.roundTripFrames + 441);
    EXPECT_TRUE(setup.host.messages.empty()) << setup.host.messages.front();
    // Both devices are free again: a second run opens them.
    EXPECT_TRUE(Calibrate(setup.engine, 44100).measured);
}

INSTANTIATE_TEST_SUITE_P(Delays, CalibrationOnTheVirtualCard,
                         testing::Values(CardDelays {0, 0}, CardDelays {0, 1}, CardDelays {0, 441},
                                         CardDelays {0, 4410}, CardDelays {0, 44100},
                                         CardDelays {4410, 0}, CardDelays {441, 4410},
                                         CardDelays {4410, 441}));

TEST(CalibrationRefusal, AnInputThatHearsSilenceIsNoLoopback)
{
    CalibrationSetup setup(Variables {{"TAMRIX_VIRTUAL_INPUT", "silence"}});

    const CalibrationResult result = Calibrate(setup.engine, 44100);

    EXPECT_FALSE(result.measured);
    EXPECT_NE(result.refusal.find("did not hear"), std::string::npos) << result.refusal;
}

TEST(CalibrationRefusal, AMissingInputDeviceIsReported)
{
    CalibrationSetup setup(Variables {{"TAMRIX_VIRTUAL_DEVICES", "out"}});

    const CalibrationResult result = Calibrate(setup.engine, 44100);

    EXPECT_FALSE(result.measured);
    EXPECT_NE(result.refusal.find("input device did not open"), std::string::npos)
        << result.refusal;
    ASSERT_EQ(setup.host.messages.size(), 1u);
    EXPECT_NE(setup.host.messages[0].find("WaveInOpen"), std::string::npos);
}
