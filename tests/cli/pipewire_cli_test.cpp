// tamrix-cli on a private PipeWire server (scripts/pipewire-fixture.sh), through each path a
// user has: the native backend, PortAudio's ALSA device "pulse" (to pipewire-pulse) and ALSA's
// "pipewire" device. What `play` plays comes back bit for bit from the null sink's monitor when
// the graph runs at the recording's rate; `record` takes what another program plays; and a
// server that goes away (ended, or hung) under play, record or overdub ends the run at once with
// the device-lost message, a line or two on standard error, and the take kept.
//
// The server-stopping cases run on a server of their own (the "pipewire_vanish" fixture), which
// they stop and start again; the others on the main one.

#include "CliTestSupport.h"
#include "sound_support.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

extern char **environ;

namespace clitest {
namespace {

using namespace std::chrono_literals;

constexpr int Rate = 44100;

struct SoundPath
{
    const char *name;
    const char *audio; // TAMRIX_AUDIO
    const char *device; // PortAudio's device by name; null for the default device
    bool jack = false; // through PipeWire's JACK library, as pw-jack runs a program
};

const SoundPath Native {"Native", "pipewire", nullptr};
const SoundPath Pulse {"PulsePath", "portaudio", nullptr};
const SoundPath AlsaPlugin {"AlsaPipeWirePlugin", "portaudio", "pipewire"};
// PortAudio's JACK device of the null sink, under pw-jack.
const SoundPath PwJack {"PwJack", "portaudio", "tamrix_null", true};

void PrintTo(const SoundPath &path, std::ostream *os)
{
    *os << path.name;
}

std::string fixtureDir()
{
    const char *dir = std::getenv("TAMRIX_PIPEWIRE_DIR");
    return dir != nullptr ? dir : "";
}

// Runs a command of the server's tools to its end; its standard output.
std::string output(const std::string &command)
{
    std::string text;
    if (FILE *pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
            text.append(chunk, n);
        ::pclose(pipe);
    }
    return text;
}

// Sleeps in short steps until `ready` holds, at most `limit`; whether it came to hold.
bool waitUntil(const std::function<bool()> &ready, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The index of a stream of `client` linked now, of "sink-inputs" (playing) or "source-outputs"
// (recording); -1 when there is none.
int streamOf(const std::string &kind, const std::string &client)
{
    std::istringstream lines(output("pactl list " + kind));
    int index = -1;
    for (std::string line; std::getline(lines, line);) {
        if (const size_t hash = line.find('#'); hash != std::string::npos && line[0] != '\t')
            index = std::atoi(line.c_str() + hash + 1);
        else if (line.find("application.name = ") != std::string::npos
                 && line.find(client) != std::string::npos)
            return index;
    }
    return -1;
}

bool streamOpen(const std::string &kind, const std::string &client)
{
    return streamOf(kind, client) >= 0;
}

// A run's stream, as against the ones PortAudio opens for a moment while it looks at the
// devices: the same stream still there after two thirds of a second.
bool runUnderWay(const std::string &kind)
{
    const int stream = streamOf(kind, "tamrix");
    if (stream < 0)
        return false;
    std::this_thread::sleep_for(700ms);
    return streamOf(kind, "tamrix") == stream;
}

// A helper program of the server's (parecord, pw-play) for as long as it lives.
class Helper
{
public:
    explicit Helper(std::vector<std::string> args)
    {
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
    }
    ~Helper() { stop(); }
    bool running() const { return pid_ > 0; }
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }

private:
    pid_t pid_ = 0;
};

// The sample bytes of a WAV file's data chunk.
std::vector<uint8_t> waveData(const std::string &path)
{
    const std::vector<uint8_t> bytes = readBytes(path);
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            const size_t end = std::min(bytes.size(), at + 8 + size);
            return {bytes.begin() + std::ptrdiff_t(at + 8), bytes.begin() + std::ptrdiff_t(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// A stereo 16-bit WAV file of these interleaved samples.
void writeWave(const std::string &path, const std::vector<int16_t> &samples, uint32_t rate = Rate)
{
    const auto data = static_cast<uint32_t>(samples.size() * 2);
    const auto put32
        = [](std::ofstream &out, uint32_t v) { out.write(reinterpret_cast<char *>(&v), 4); };
    const auto put16
        = [](std::ofstream &out, uint16_t v) { out.write(reinterpret_cast<char *>(&v), 2); };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + data);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, rate);
    put32(out, rate * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, data);
    out.write(reinterpret_cast<const char *>(samples.data()), data);
}

// What both kinds of test do on the server: choose the path, make recordings.
class PipeWireCli : public CliTest
{
protected:
    // The path's backend, and its device where it names one; the graph at the tests' rate.
    void usePath(const SoundPath &path)
    {
        ASSERT_FALSE(fixtureDir().empty())
            << "run this test as a client of the private server: scripts/pipewire-fixture.sh run";
        cli.setEnv("TAMRIX_AUDIO", path.audio);
        if (path.jack) {
            std::string libraries = output("pw-jack printenv LD_LIBRARY_PATH");
            libraries.erase(libraries.find_last_not_of('\n') + 1);
            ASSERT_FALSE(libraries.empty()) << "pw-jack is not there";
            cli.setEnv("LD_LIBRARY_PATH", libraries);
        }
        forceRate(Rate);
        if (path.device != nullptr)
            useDevice(path.device);
    }

    static void forceRate(uint32_t rate)
    {
        output("pw-metadata -n settings 0 clock.force-rate " + std::to_string(rate));
    }

    // The device `name` of PortAudio's listing for both directions, as the settings store it.
    void useDevice(const std::string &name)
    {
        const std::string listing = ok({"devices"});
        const auto idIn = [&](const std::string &heading) {
            std::istringstream lines(listing.substr(listing.find(heading)));
            std::string line;
            std::getline(lines, line);
            while (std::getline(lines, line)
                   && (line.starts_with("  ") || line.starts_with("* "))) {
                std::istringstream words(line.substr(2));
                int id = 0;
                std::string word;
                if (words >> id >> word && word == name)
                    return id;
            }
            return -2;
        };
        const int input = idIn("Input devices:");
        const int outputId = idIn("Output devices:");
        ASSERT_GE(input, 0) << listing;
        ASSERT_GE(outputId, 0) << listing;
        const std::filesystem::path folder = cli.dir() / "config" / "Tamrix";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Tamrix.conf")
            << "[SoundCard]\nWaveInDeviceId=" << input << "\nWaveOutDeviceId=" << outputId << '\n';
    }

    // Two tracks of two tones, in step with nothing the null sink hears otherwise.
    std::string makeTwoTones(const std::string &name, size_t frames)
    {
        const std::vector<int16_t> low = sound::sine(frames, Rate, 440, 9000);
        const std::vector<int16_t> high = sound::sine(frames, Rate, 1230, 7000);
        std::vector<int16_t> samples(2 * frames);
        for (size_t f = 0; f < frames; ++f) {
            samples[2 * f] = low[f];
            samples[2 * f + 1] = high[f];
        }
        return makeRecording(name, 2, Rate, samples);
    }
};

class PipeWireCliTest : public PipeWireCli, public ::testing::WithParamInterface<SoundPath>
{
protected:
    void SetUp() override { usePath(GetParam()); }
};

// parecord of the default source (the null sink's monitor) into a stereo 16-bit WAV file.
std::vector<std::string> monitorCapture(const std::string &captured, unsigned rate)
{
    return {"parecord", "--rate", std::to_string(rate), "--channels",        "2",
            "--format", "s16le",  "--file-format=wav",  "--latency-msec=50", captured};
}

// A stereo 16-bit capture's stream is listed a moment before sound flows into its file: a tenth
// of a second of the monitor written shows it running.
bool captureRuns(const std::string &captured, unsigned rate)
{
    return waitUntil([&] {
        std::error_code error;
        return std::filesystem::file_size(captured, error) > 44 + rate * 4 / 10 && !error;
    });
}

using PipeWirePlayRecord = PipeWireCliTest;

TEST_P(PipeWirePlayRecord, PlayComesBackBitForBit)
{
    const std::string file = makeTwoTones("played.ovw", Rate);
    ok({"mixdown", file, cli.path("mix.raw")});
    const std::vector<uint8_t> mix = readBytes(cli.path("mix.raw"));
    ASSERT_EQ(mix.size(), size_t(Rate * 4));
    const std::string captured = cli.path("captured.wav");
    // Recorded through the server's PulseAudio side, which holds what was captured until the
    // recorder reads it: pw-record, without realtime scheduling on a busy machine, now and then
    // lost a whole quantum of the monitor itself (two of them recording at once lost different
    // ones), which would look like frames the playback lost.
    Helper recorder(monitorCapture(captured, Rate));
    ASSERT_TRUE(recorder.running());
    ASSERT_TRUE(captureRuns(captured, Rate));
    const Result played = cli.run({"play", file});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    recorder.stop();
    const std::vector<uint8_t> heard = waveData(captured);
    const auto found = std::search(heard.begin(), heard.end(),
                                   std::boyer_moore_horspool_searcher(mix.begin(), mix.end()));
    EXPECT_NE(found, heard.end()) << "the mixdown is not in the " << heard.size()
                                  << " bytes the null sink's monitor gave";
}

TEST_P(PipeWirePlayRecord, RecordTakesWhatAnotherProgramPlays)
{
    const std::vector<int16_t> tone = sound::sine(3 * Rate, Rate, 440, 12000);
    std::vector<int16_t> stereo(2 * tone.size());
    for (size_t f = 0; f < tone.size(); ++f)
        stereo[2 * f] = stereo[2 * f + 1] = tone[f];
    writeWave(cli.path("tone.wav"), stereo);
    const std::string file = makeRecording("taken.ovw", 2, Rate);
    Helper player({"pw-play", cli.path("tone.wav")});
    ASSERT_TRUE(waitUntil([] { return streamOpen("sink-inputs", "pw-play"); }));
    const Result recorded = cli.run({"record", file, "--seconds", "1"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const std::vector<int16_t> left = track(readFrames(file), 2, 1);
    // A second, rounded up to whole buffers.
    ASSERT_GE(left.size(), size_t(Rate));
    ASSERT_LT(left.size(), size_t(2 * Rate));
    // The tone at its pitch and level, every tenth of a second from where it reached the sink
    // (pw-play's stream is linked a moment before its sound flows): a recording at another
    // speed would have it elsewhere, one with a gap or a stretch twice over would leak.
    const size_t onset = sound::onset(left, 3000);
    ASSERT_LT(onset, size_t(Rate / 2)) << "the tone came late or not at all";
    for (size_t first = onset + 100; first + Rate / 10 <= left.size(); first += Rate / 10) {
        const std::span<const int16_t> piece(left.data() + first, Rate / 10);
        EXPECT_NEAR(sound::amplitudeAt(piece, Rate, 440), 12000, 240) << "at frame " << first;
        EXPECT_LT(sound::amplitudeAt(piece, Rate, 500), 600) << "at frame " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PipeWirePlayRecord, ::testing::Values(Native, Pulse, AlsaPlugin),
                         [](const auto &info) { return std::string(info.param.name); });

// The graph at 48000 Hz, as most desktops run it: a 44100 Hz recording is converted on its way
// to it and back, by the server on the native and pulse paths and by the program itself through
// JACK, whose server runs at the graph's rate only. What is played comes back at its pitch, for
// its length; what is recorded keeps its pitch.
class PipeWireAtAnotherRate : public PipeWireCliTest
{
protected:
    static constexpr uint32_t GraphRate = 48000;
    void SetUp() override
    {
        PipeWireCliTest::SetUp();
        forceRate(GraphRate);
    }
    void TearDown() override { forceRate(Rate); }

    // A second of a 1 kHz tone on track 1 of a one-track recording, then a second of silence.
    std::string makeTone(const std::string &name)
    {
        std::vector<int16_t> samples = sound::sine(Rate, Rate, 1000, 12000);
        samples.resize(2 * Rate, 0);
        return makeRecording(name, 1, Rate, samples);
    }
};

// The frames from `start` to the last one at `level` or more, less the stretches of 240 frames
// (5 ms at 48000 Hz) or more below it: the length of a tone without the dropouts a loaded
// machine leaves in it (a wave at that level dips below it for a moment at each zero crossing).
size_t soundingFrames(const std::vector<int16_t> &s, size_t start, int level)
{
    size_t sounding = 0;
    size_t quiet = 0;
    for (size_t f = start; f < s.size(); ++f) {
        if (std::abs(s[f]) >= level) {
            sounding += quiet < 240 ? quiet + 1 : 1;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return sounding;
}

// The left channel of a stereo recording of the null sink's monitor.
std::vector<int16_t> leftOf(const std::vector<uint8_t> &bytes)
{
    std::vector<int16_t> left(bytes.size() / 4);
    for (size_t f = 0; f < left.size(); ++f)
        std::memcpy(&left[f], bytes.data() + 4 * f, 2);
    return left;
}

using PipeWirePlaysAtAnotherRate = PipeWireAtAnotherRate;

TEST_P(PipeWirePlaysAtAnotherRate, TheToneComesBackAtItsPitchAndForItsLength)
{
    const std::string file = makeTone("tone.ovw");
    const std::string captured = cli.path("captured.wav");
    // Through the server's PulseAudio side, as the bit-for-bit test records: pw-record on a
    // loaded machine now and then loses a quantum, which would read as a tone cut short.
    Helper recorder(monitorCapture(captured, GraphRate));
    ASSERT_TRUE(recorder.running());
    ASSERT_TRUE(captureRuns(captured, GraphRate));
    const Result played = cli.run({"play", file});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    recorder.stop();
    const std::vector<int16_t> heard = leftOf(waveData(captured));
    const size_t start = sound::onset(heard, 1500);
    ASSERT_LT(start, heard.size()) << "the tone did not come back";
    // The tone is played at a level the mix sets; its length and pitch at the graph's rate, off
    // by 8.8 % unconverted. The bound on the length leaves room for a period lost or heard twice
    // on a loaded machine.
    EXPECT_NEAR(double(soundingFrames(heard, start, 1500)) / GraphRate, 1.0, 0.03)
        << "played for another length";
    EXPECT_NEAR(pitchOf(heard, GraphRate, start + GraphRate / 10, start + GraphRate * 9 / 10),
                1000.0, 1.0)
        << "played at another speed";
}

using PipeWireRecordsAtAnotherRate = PipeWireAtAnotherRate;

TEST_P(PipeWireRecordsAtAnotherRate, TheToneKeepsItsPitch)
{
    const std::vector<int16_t> tone = sound::sine(5 * GraphRate, GraphRate, 440, 12000);
    std::vector<int16_t> stereo(2 * tone.size());
    for (size_t f = 0; f < tone.size(); ++f)
        stereo[2 * f] = stereo[2 * f + 1] = tone[f];
    writeWave(cli.path("tone.wav"), stereo, GraphRate);
    const std::string file = makeRecording("taken.ovw", 2, Rate);
    Helper player({"pw-play", cli.path("tone.wav")});
    ASSERT_TRUE(waitUntil([] { return streamOpen("sink-inputs", "pw-play"); }));
    const Result recorded = cli.run({"record", file, "--seconds", "2"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const std::vector<int16_t> left = track(readFrames(file), 2, 1);
    ASSERT_GE(left.size(), size_t(2 * Rate));
    // pw-play's stream is linked a moment before its sound flows, a longer one on a loaded
    // machine.
    const size_t onset = sound::onset(left, 3000);
    ASSERT_LT(onset, size_t(Rate)) << "the tone came late or not at all";
    // At its pitch, from a moment after its onset, which the server's converter rounds off: one
    // taken at the graph's rate unconverted would hold it at 404 Hz.
    EXPECT_NEAR(pitchOf(left, Rate, onset + Rate / 20, left.size()), 440.0, 0.5);
    const std::span<const int16_t> rest(left.data() + onset + Rate / 20,
                                        left.size() - onset - Rate / 20);
    // Dropouts on a loaded machine take some of the tone's level, never put it at 404 Hz.
    EXPECT_GT(sound::amplitudeAt(rest, Rate, 440), 6000);
    EXPECT_LT(sound::amplitudeAt(rest, Rate, 404), 1000);
}

// The PortAudio paths to pipewire-pulse and the ALSA plugin lose frames at the start of a play
// with the late mix's short periods, so only their recording is measured here.
INSTANTIATE_TEST_SUITE_P(Paths, PipeWirePlaysAtAnotherRate, ::testing::Values(Native, PwJack),
                         [](const auto &info) { return std::string(info.param.name); });
// Through JACK the recording is converted by the program as its playing is, which the JACK tests'
// loopback measures; here the server's conversions.
INSTANTIATE_TEST_SUITE_P(Paths, PipeWireRecordsAtAnotherRate,
                         ::testing::Values(Native, Pulse, AlsaPlugin),
                         [](const auto &info) { return std::string(info.param.name); });

// Through JACK a stream opened while the graph ran at 44100 Hz goes on at the graph's new rate
// when another program moves it to 48000 Hz: found from its clock, it is converted from then on,
// and the tone's end is heard at its pitch, not 8.8 % high.
TEST_F(PipeWireCli, AJackStreamWhoseGraphMovesToAnotherRateIsHeardAtItsPitch)
{
    usePath(PwJack);
    std::vector<int16_t> samples = sound::sine(4 * Rate, Rate, 1000, 12000);
    const std::string file = makeRecording("long.ovw", 1, Rate, samples);
    const std::string captured = cli.path("captured.wav");
    Helper recorder(
        {"pw-record", "--rate", "48000", "--channels", "2", "--format", "s16", captured});
    ASSERT_TRUE(recorder.running());
    ASSERT_TRUE(waitUntil([] { return streamOpen("source-outputs", "pw-record"); }));
    const auto process = cli.start({"play", file});
    // PortAudio's JACK client is linked to the null sink, playing at 44100 Hz.
    ASSERT_TRUE(waitUntil(
        [] { return output("pw-link -l").find("|<- PortAudio:out_") != std::string::npos; }));
    forceRate(48000);
    const Result played = process->wait(30s);
    forceRate(Rate);
    ASSERT_EQ(played.exitCode, 0) << played.err;
    recorder.stop();
    const std::vector<int16_t> heard = leftOf(waveData(captured));
    const size_t start = sound::onset(heard, 1500);
    size_t end = start;
    for (size_t f = start; f < heard.size(); ++f)
        if (std::abs(heard[f]) >= 1500)
            end = f;
    ASSERT_GT(end - start, size_t(2 * 48000)) << "the tone did not come back";
    EXPECT_NEAR(pitchOf(heard, 48000, end - 48000, end - 4800), 1000.0, 1.0)
        << "the stream went on at the graph's new rate unconverted";
}

struct Vanish
{
    SoundPath path;
    const char *run; // play, record or overdub
    int signal; // SIGTERM: the server ends; SIGSTOP: it hangs
};

void PrintTo(const Vanish &v, std::ostream *os)
{
    *os << v.path.name << ' ' << v.run << ' ' << strsignal(v.signal);
}

class ServerGoes : public PipeWireCli, public ::testing::WithParamInterface<Vanish>
{
protected:
    void SetUp() override
    {
        const char *script = std::getenv("TAMRIX_PIPEWIRE_SCRIPT");
        ASSERT_NE(script, nullptr)
            << "run this test as a client of the private server: scripts/pipewire-fixture.sh run";
        // The previous case left its server stopped or hung.
        ASSERT_EQ(
            std::system(
                ("'" + std::string(script) + "' start '" + fixtureDir() + "' >/dev/null").c_str()),
            0);
        usePath(GetParam().path);
    }

    void TearDown() override
    {
        if (daemon_ > 0)
            ::kill(daemon_, SIGKILL); // a hung one too
    }

    pid_t daemonPid()
    {
        std::ifstream file(fixtureDir() + "/pids/pipewire");
        pid_t pid = 0;
        file >> pid;
        return pid;
    }

    pid_t daemon_ = 0;
};

TEST_P(ServerGoes, TheRunEndsWithTheMessageAndTheTakeIsKept)
{
    const Vanish &v = GetParam();
    const std::string file = makeTwoTones("run.ovw", 10 * Rate);
    const std::string run = v.run;
    ok({"set", file, "--track", "1", "--record", run == "record" ? "on" : "off", "--play", "on",
        "--track", "2", "--record", run == "overdub" ? "on" : "off", "--play",
        run == "overdub" ? "off" : "on"});
    const std::vector<int16_t> before = readFrames(file);
    std::vector<std::string> args = {run, file};
    if (run == "record")
        args = {run, file, "--start", "10", "--seconds", "8"};
    const auto process = cli.start(args);
    const std::string kind = run == "record" ? "source-outputs" : "sink-inputs";
    ASSERT_TRUE(waitUntil([&] { return runUnderWay(kind); }));
    daemon_ = daemonPid();
    ASSERT_GT(daemon_, 0);
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(daemon_, v.signal), 0);
    const Result result = process->wait(20s);
    const auto took = std::chrono::steady_clock::now() - stopped;
    ASSERT_FALSE(result.timedOut) << "the run did not end: " << result.err.substr(0, 2000);
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err.substr(0, 2000);
    EXPECT_NE(result.err.find("The sound device went away during"), std::string::npos)
        << result.err.substr(0, 2000);
    EXPECT_LT(result.err.size(), 1000u) << "standard error flooded: " << result.err.substr(0, 2000);
    // A hung server is noticed when its periods stop coming for half a second; PortAudio's ALSA
    // thread under a vanished server spins without a callback, which is noticed the same way.
    // Ends within a second as a rule; the bound leaves room for a loaded machine.
    EXPECT_LT(took, 2s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms";
    std::printf("%s %s %s: ended %lld ms after the server was stopped\n", v.path.name, v.run,
                strsignal(v.signal),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

    // The take is kept: a recording holds what came before the loss, an overdub keeps the
    // recording's length and the played track as it was.
    const std::vector<int16_t> after = readFrames(file);
    if (run == "record") {
        EXPECT_GT(after.size(), before.size()) << "nothing of the recording was kept";
    } else {
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(track(after, 2, 1), track(before, 2, 1));
    }
    EXPECT_EQ(cli.run({"info", file}).exitCode, 0);
}

std::vector<Vanish> vanishCases()
{
    std::vector<Vanish> cases;
    for (const SoundPath &path : {Native, Pulse, AlsaPlugin})
        for (const char *run : {"play", "record", "overdub"})
            for (int signal : {SIGTERM, SIGSTOP})
                cases.push_back({path, run, signal});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PathsRunsAndStops, ServerGoes, ::testing::ValuesIn(vanishCases()),
                         [](const auto &info) {
                             const Vanish &v = info.param;
                             return std::string(v.path.name) + "_" + v.run + "_"
                                 + (v.signal == SIGSTOP ? "hung" : "ended");
                         });

} // namespace
} // namespace clitest
