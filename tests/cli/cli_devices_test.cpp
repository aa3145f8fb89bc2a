// devices and check on the virtual sound card in its different setups, and the settings a run
// takes from the program's store.

#include "CliTestSupport.h"

#include <filesystem>
#include <fstream>

namespace clitest {
namespace {

// Runs the program against sound setups chosen through environment variables and against a
// settings file prepared by the test. writeSettings has to come before the run that should see the
// values; readSettings then shows what the run itself put back into the store. The checks compare
// whole outputs where they can, so an extra line fails them too.
void writeSettings(const Cli &cli, const std::string &ini)
{
    const std::filesystem::path folder = cli.dir() / "config" / "Tamrix";
    std::filesystem::create_directories(folder);
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // program starts.
    std::ofstream(folder / "Tamrix.conf") << ini;
}

std::string readSettings(const Cli &cli)
{
    std::ifstream in(cli.dir() / "config" / "Tamrix" / "Tamrix.conf");
    // A file that cannot be opened gives an empty string, which then fails the caller's search for
    // a setting.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CliTest, CheckReportsWhatTheDevicesCanDo)
{
    const struct
    {
        std::string setup;
        std::vector<std::pair<std::string, std::optional<std::string>>> environment;
        std::string expected;
    } cases[] = {
        {"full duplex",
         {},
         "InputOK=true\nOutputOK=true\nFullDuplexOK=true\nMonitorRoundTripFrames=unmeasured\n"},
        {"half duplex",
         {{"TAMRIX_VIRTUAL_DUPLEX", "half"}},
         "InputOK=true\nOutputOK=true\nFullDuplexOK=false\nMonitorRoundTripFrames=unmeasured\n"},
        {"output only",
         {{"TAMRIX_VIRTUAL_DEVICES", "out"}},
         "InputOK=false\nOutputOK=true\nFullDuplexOK=false\nMonitorRoundTripFrames=unmeasured\n"},
        {"no devices",
         {{"TAMRIX_AUDIO", "none"}},
         "InputOK=false\nOutputOK=false\nFullDuplexOK=false\nMonitorRoundTripFrames=unmeasured\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setup);
        // A separate Cli for each row keeps one row's variables from reaching the next.
        Cli setup;
        for (const auto &[name, value] : c.environment) {
            setup.setEnv(name, value);
        }
        const Result result = setup.run({"check"});
        // Missing devices are a finding and not a failure, so check ends with 0 in every row.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST_F(CliTest, DevicesListsTheCardsAndMarksTheOnesInUse)
{
    writeSettings(cli, "[SoundCard]\nWaveInDeviceId=0\nWaveOutDeviceId=7\n");
    const std::string out = ok({"devices"});
    // Input device 0 as stored; output id 7 names no device, so the default takes over.
    EXPECT_EQ(out,
              "Input devices:\n"
              "  -1  the system's default device\n"
              "* 0  Virtual Sound Card  channels 2  formats 0x0CCC 1M16 1S16 2M16 2S16 4M16 4S16\n"
              "Output devices:\n"
              "* -1  the system's default device\n"
              "  0  Virtual Sound Card  channels 2  formats 0x0CCC 1M16 1S16 2M16 2S16 4M16 4S16\n"
              "(* marks the device in use)\n");
    // The replacement for id 7 must be written back to the store, not just used for this run.
    EXPECT_NE(readSettings(cli).find("WaveOutDeviceId=-1"), std::string::npos);

    cli.setEnv("TAMRIX_AUDIO", "none");
    EXPECT_EQ(ok({"devices"}),
              "Input devices:\n  none\nOutput devices:\n  none\n(* marks the device in use)\n");
}

TEST_F(CliTest, AnInvalidSettingIsResetAndReportedAndTheRunGoesOn)
{
    writeSettings(cli, "[Performance]\nTimeSlice=99\nNoOfBuffers=7\n");
    // 8820 zero samples on two tracks are 4410 frames, a tenth of a second, so playing them
    // through takes little time.
    const std::string file = makeRecording("short.ovw", 2, 44100, std::vector<int16_t>(2 * 4410));
    const Result result = cli.run({"play", file});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Playback Completed\n");
    // In the CLI's own words, one line for each setting reset.
    const std::string store = (cli.dir() / "config" / "Tamrix" / "Tamrix.conf").string();
    // Standard error is compared whole, which fixes the order of the two lines and rules out any
    // third.
    EXPECT_EQ(result.err,
              "tamrix-cli: setting [Performance] TimeSlice held \"99\", which is not allowed; it "
              "is reset to 2 in "
                  + store
                  + "\n"
                    "tamrix-cli: setting [Performance] NoOfBuffers held \"7\", which is not "
                    "allowed; it is reset to 8 in "
                  + store + "\n");
    const std::string settings = readSettings(cli);
    EXPECT_NE(settings.find("TimeSlice=2"), std::string::npos) << settings;
    EXPECT_NE(settings.find("NoOfBuffers=8"), std::string::npos) << settings;
}

// On the real devices' backend the sound libraries beneath it have their say on standard error
// (JACK does whenever no JACK server answers, as here); only --verbose lets them.
TEST_F(CliTest, TheSoundLibrariesSpeakOnlyWithVerbose)
{
    cli.setEnv("TAMRIX_AUDIO", std::nullopt);
    cli.setEnv("TAMRIX_AUDIO_VERBOSE", std::nullopt);
    // A server name nobody uses, with automatic start switched off below, makes the connection
    // fail on machines that do run JACK.
    cli.setEnv("JACK_DEFAULT_SERVER", "tamrix-test-no-such-server");
    cli.setEnv("JACK_NO_START_SERVER", "1");
    // This run is also the yardstick: its standard output is what the verbose runs must repeat.
    const Result quiet = cli.run({"devices"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    // The switch must work both before and after the command word.
    for (const std::vector<std::string> &args :
         {std::vector<std::string> {"--verbose", "devices"}, {"devices", "--verbose"}}) {
        SCOPED_TRACE(args.front());
        const Result verbose = cli.run(args);
        EXPECT_EQ(verbose.exitCode, 0);
        EXPECT_NE(verbose.err, "");
        // --verbose may add to standard error only; the device list must not change with it.
        EXPECT_EQ(verbose.out, quiet.out);
    }
}

} // namespace
} // namespace clitest
