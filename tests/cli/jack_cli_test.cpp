// tamrix-cli on a private JACK server (jackd's dummy driver at 44100 Hz, see
// scripts/jack-fixture.sh): the check passes at the server's rate, play, record and overdub run
// through it, and a recording at another rate is refused with both rates named.

#include "CliTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace clitest {
namespace {

constexpr int ServerRate = 44100;

// The id `devices` gives the JACK device in the section under `heading`; -2 when none is listed.
// PortAudio names a JACK server's own ports "system".
int jackDeviceId(const std::string &listing, const std::string &heading)
{
    std::istringstream lines(listing.substr(listing.find(heading)));
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line) && (line.starts_with("  ") || line.starts_with("* "))) {
        std::istringstream words(line.substr(2));
        int id = 0;
        std::string name;
        if (words >> id >> name && name == "system") {
            return id;
        }
    }
    return -2;
}

class JackCliTest : public CliTest
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("TAMRIX_JACK_DIR"), nullptr)
            << "run this test as a client of the private server: scripts/jack-fixture.sh run";
        cli.setEnv("TAMRIX_AUDIO", std::nullopt); // the real devices, through PortAudio
        const std::string listing = ok({"devices"});
        const int input = jackDeviceId(listing, "Input devices:");
        const int output = jackDeviceId(listing, "Output devices:");
        ASSERT_GE(input, 0) << "no JACK input device listed:\n" << listing;
        ASSERT_GE(output, 0) << "no JACK output device listed:\n" << listing;
        const std::filesystem::path folder = cli.dir() / "config" / "Tamrix";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Tamrix.conf", std::ios::app)
            << "[SoundCard]\nWaveInDeviceId=" << input << "\nWaveOutDeviceId=" << output << '\n';
    }

    // Two tracks: a pattern no device produces on both, so what a run wrote over shows.
    std::string makePatternRecording(const std::string &name, int rate, size_t frames)
    {
        std::vector<int16_t> samples(2 * frames);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(1000 + i % 7);
        }
        return makeRecording(name, 2, rate, samples);
    }
};

TEST_F(JackCliTest, CheckPassesAtTheServersRate)
{
    EXPECT_EQ(ok({"check"}), "InputOK=true\nOutputOK=true\nFullDuplexOK=true\n");
}

TEST_F(JackCliTest, PlayRecordAndOverdubRunThroughTheServer)
{
    const std::string played = makePatternRecording("played.ovw", ServerRate, ServerRate);
    const Result play = cli.run({"play", played});
    ASSERT_EQ(play.exitCode, 0) << play.err;
    EXPECT_EQ(play.out, "Playback Completed\n");

    const std::string taken = makeRecording("taken.ovw", 2, ServerRate);
    const Result record = cli.run({"record", taken, "--seconds", "1"});
    ASSERT_EQ(record.exitCode, 0) << record.err;
    EXPECT_EQ(record.out, "Recording Stopped\n");
    // The dummy driver's inputs are silent: a second of silence, whole buffers of it.
    const std::vector<int16_t> recorded = readFrames(taken);
    EXPECT_GE(recorded.size(), size_t(2 * ServerRate));
    EXPECT_TRUE(std::ranges::all_of(recorded, [](int16_t s) { return s == 0; }));

    const std::string dubbed = makePatternRecording("dubbed.ovw", ServerRate, ServerRate);
    ok({"set", dubbed, "--track", "1", "--play", "on", "--record", "off", "--track", "2", "--play",
        "off", "--record", "on"});
    const std::vector<int16_t> before = readFrames(dubbed);
    const Result overdub = cli.run({"overdub", dubbed});
    ASSERT_EQ(overdub.exitCode, 0) << overdub.err;
    EXPECT_EQ(overdub.out, "Editing Stopped\n");
    const std::vector<int16_t> after = readFrames(dubbed);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(track(after, 2, 1), track(before, 2, 1)) << "the played track must stay as it was";
    const std::vector<int16_t> overdubbed = track(after, 2, 2);
    EXPECT_TRUE(std::ranges::all_of(overdubbed, [](int16_t s) { return s == 0; }))
        << "the record track holds what the silent input gave, from start to end";
}

// A JACK server opens no other rate than its own: each run says so, with both rates, instead of
// a bare "unsupported wave format".
TEST_F(JackCliTest, ARunAtAnotherRateIsRefusedNamingBothRates)
{
    const std::string file = makePatternRecording("slow.ovw", 32000, 32000);
    ok({"set", file, "--track", "1", "--play", "on", "--record", "off", "--track", "2", "--play",
        "off", "--record", "on"});
    const std::vector<int16_t> before = readFrames(file);
    const struct
    {
        std::vector<std::string> args;
        const char *device;
    } cases[] = {
        {{"play", file}, "output device"},
        {{"record", file, "--seconds", "1"}, "input device"},
        {{"overdub", file}, "output device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.front());
        const Result result = cli.run(c.args);
        EXPECT_EQ(result.exitCode, 2) << result.out;
        EXPECT_NE(result.err.find(c.device), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("runs at 44100 Hz"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("did not open at 32000 Hz"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Error In"), std::string::npos) << result.err;
    }
    EXPECT_EQ(readFrames(file), before) << "a refused run leaves the recording as it was";
}

} // namespace
} // namespace clitest
