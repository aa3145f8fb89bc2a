// calibrate on the virtual card: the delay the card adds without telling is printed and kept in
// the settings store, and an input that hears nothing is refused with the reason.

#include "CliTestSupport.h"

#include <filesystem>
#include <fstream>

namespace clitest {
namespace {

std::string settingsText(const Cli &cli)
{
    std::ifstream in(cli.dir() / "config" / "Tamrix" / "Tamrix.conf");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The settings as they are, with the rate new recordings get.
void useNewRecordingRate(const Cli &cli, const std::string &settings, int rate)
{
    std::ofstream(cli.dir() / "config" / "Tamrix" / "Tamrix.conf")
        << settings << "[Defaults]\nSampleRate=" << rate << '\n';
}

int printedDelay(const std::string &out)
{
    const size_t at = out.find("DelayFrames=");
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + 12));
}

TEST_F(CliTest, CalibrateFindsTheCardsHiddenDelayAndKeepsIt)
{
    cli.setEnv("TAMRIX_VIRTUAL_EXTRA_DELAY", "3000");
    cli.setEnv("TAMRIX_VIRTUAL_SPEED", "4");
    const std::string out = ok({"calibrate", "--rate", "22050"});
    // The card starts the input and the output at its next period (221 frames at 22050 Hz); now
    // and then the two calls of a start fall on either side of a period's border, and the input
    // starts one period ahead.
    const int delay = printedDelay(out);
    EXPECT_TRUE(delay == 3000 || delay == 3221) << out;
    EXPECT_NE(out.find("Rate=22050\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Input=Virtual Sound Card\n"), std::string::npos) << out;
    EXPECT_NE(out.find("HostApi=Virtual\n"), std::string::npos) << out;
    const std::string settings = settingsText(cli);
    EXPECT_NE(settings.find("[Calibration]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("22050=" + std::to_string(delay) + "\n"), std::string::npos)
        << settings;

    // The round trip from input to ear through the monitor: the one measured and the output's
    // period the monitored input waits for at most. `check` shows it for the devices in use at
    // the rate new recordings get, and only once one was measured at that rate.
    const size_t at = out.find("MonitorRoundTripFrames=");
    ASSERT_NE(at, std::string::npos) << out;
    const int roundTrip = std::stoi(out.substr(at + 23));
    EXPECT_GT(roundTrip, delay) << out;
    EXPECT_LE(roundTrip, delay + 22050 / 20) << "more than a 50 ms period on top: " << out;
    const std::string line = "MonitorRoundTripFrames=" + std::to_string(roundTrip) + "\n";
    ASSERT_EQ(settings.find("[Defaults]"), std::string::npos) << settings;
    useNewRecordingRate(cli, settings, 44100);
    EXPECT_NE(ok({"check"}).find("MonitorRoundTripFrames=unmeasured\n"), std::string::npos);
    useNewRecordingRate(cli, settings, 22050);
    EXPECT_NE(ok({"check"}).find(line), std::string::npos) << line;
}

TEST_F(CliTest, CalibrateWithoutALoopbackFailsWithTheReason)
{
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "silence");
    cli.setEnv("TAMRIX_VIRTUAL_SPEED", "4");
    const Result result = cli.run({"calibrate"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("did not hear the calibration signal"), std::string::npos)
        << result.err;
    EXPECT_EQ(settingsText(cli).find("[Calibration]"), std::string::npos);
}

} // namespace
} // namespace clitest
