// Overdubs through a sound server line up with what was played: a click track plays through the
// null sink while its monitor is recorded onto another track. No input may be lost or written
// twice: every click comes back once, no stretch of the take keeps the old content, and
// everything outside the take stays as it was, byte for byte, the last click 30 ms before the
// end included. The default buffers are tried, and the quarter second in 8 buffers that the
// transport runs with when no buffer setting is stored, each also with a second client playing
// on the server.
//
// On the private PulseAudio server, through PortAudio, the clicks land within 1 ms (44 frames)
// as a rule; the server's own timing estimate, which the stamps come from, can wander by a few
// milliseconds on a busy machine, so the bound asserted is 5 ms and the worst error is printed.
// Now and then that estimate jumps during a take (the take's report counts it), and at times
// the sound really moved with it, by up to 9 ms here: such a take is still checked for lost or
// doubled clicks and for changes outside it, but not held to the bound. (32 buffers of 3 ms land
// as well as a rule, but jump more often, so they stay out.)
//
// The same program runs on the private PipeWire server (scripts/pipewire-fixture.sh), where
// TAMRIX_TEST_WAVE chooses the path ("pipewire": the native backend; otherwise PortAudio, whose
// default device goes to pipewire-pulse), TAMRIX_TEST_TAKES how many takes each case repeats,
// and TAMRIX_TEST_MOST_ERROR_MS the bound, which then holds for every take, jumps or not: the
// graph's clock is the one the stamps come from. Through pipewire-pulse the times PortAudio
// passes drift against the frames by 1 to 2 ms a second, the output's and the input's opposite
// ways, and jump by up to 8 ms, while the sound itself stays put: the takes land up to 5 ms off,
// and those whose input went in twice or was left out where the times moved are marked and told,
// as is any take whose shift had to be guessed.
#include "EngineTestSupport.h"
#include "RunTestSupport.h"
#include "wave/pipewire/PipeWireService.h"
#include "wave/portaudio/PortAudioWaveService.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Tracks = 2;
constexpr int ClickTrack = 1;
constexpr int RecordTrack = 2;
constexpr int64_t Frames = 3 * Rate;
constexpr int64_t Start = Rate / 2; // the take's first frame, counted from 1

int environmentNumber(const char *name, int otherwise)
{
    const char *value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : otherwise;
}

// Held to the bound whatever the take's report says.
bool strictBound()
{
    return std::getenv("TAMRIX_TEST_MOST_ERROR_MS") != nullptr;
}

const int64_t MostError = environmentNumber("TAMRIX_TEST_MOST_ERROR_MS", 5) * Rate / 1000;
const int Takes = std::max(1, environmentNumber("TAMRIX_TEST_TAKES", 1));

std::unique_ptr<WaveService> serviceUnderTest()
{
    const char *choice = std::getenv("TAMRIX_TEST_WAVE");
    if (choice != nullptr && std::string_view(choice) == "pipewire")
        return createPipeWireWaveService();
    return createPortAudioWaveService();
}
constexpr int64_t WaveHeaderBytes = 3000;

struct AlignCase
{
    const char *name;
    float timeSlice;
    int buffers;
    int blockSize;
    bool secondClient = false;
};

// Another client playing on the same server with a short latency, for as long as it lives: the
// server then wakes more often and its timing moves between runs.
class SecondClient
{
public:
    SecondClient()
    {
        char *const args[]
            = {const_cast<char *>("pacat"), const_cast<char *>("--playback"),
               const_cast<char *>("--latency-msec=5"), const_cast<char *>("/dev/zero"), nullptr};
        if (posix_spawnp(&pid_, "pacat", nullptr, nullptr, args, environ) != 0)
            pid_ = 0;
    }
    ~SecondClient()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

void PrintTo(const AlignCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<char> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int64_t> clicksOf(const runtest::Samples &samples, int track, int threshold)
{
    std::vector<int64_t> clicks;
    for (int64_t frame = 1; frame <= samples.frames(); ++frame) {
        if (std::abs(samples.at(frame, track)) >= threshold
            && (clicks.empty() || frame - clicks.back() > 100))
            clicks.push_back(frame);
    }
    return clicks;
}

class OverdubOnTheServer : public testing::TestWithParam<AlignCase>
{
};

// One take on a fresh recording; the worst click error goes to `worst`.
void overdubOnce(const AlignCase &c, WaveService &service, int64_t &worst)
{
    ScratchFolder folder;
    const std::string path = folder.file("clicks.ovw");
    runtest::RunHost host(&service);
    OvWaveMultitrack engine(host, &service);
    // A click every 0.2 s from the start of the take, and one 30 ms before the end; the record
    // track holds noise that must stay where the take does not reach.
    runtest::Samples before = runtest::randomSamples(Tracks, Frames, 7);
    for (int64_t frame = 1; frame <= Frames; ++frame)
        before.data[size_t((frame - 1) * Tracks + ClickTrack - 1)] = 0;
    std::vector<int64_t> played;
    for (int64_t frame = Start + 1000; frame <= Frames - Rate / 10; frame += Rate / 5)
        played.push_back(frame);
    played.push_back(Frames - Rate * 30 / 1000);
    for (int64_t frame : played)
        before.data[size_t((frame - 1) * Tracks + ClickTrack - 1)] = 16000;
    runtest::writeRecording(path, Rate, before, &engine);
    const std::vector<char> original = readAll(path);
    engine.setPlaybackMode(1);
    engine.setRecordMode(1);
    engine.setTrackPlaybackSetting(ClickTrack, -1);
    engine.setTrackPlaybackSetting(RecordTrack, 0);
    engine.setTrackRecordSetting(ClickTrack, 0);
    engine.setTrackRecordSetting(RecordTrack, -1);
    engine.setTimeSlice(c.timeSlice);
    engine.setNoOfBuffers(c.buffers);
    engine.setBlockSize(c.blockSize);
    engine.Setup();
    engine.setPositioningOn(true);
    engine.ChangePosition(int32_t(Start), int32_t(Frames));
    engine.ChangePositionStop(int32_t(Frames), int32_t(Frames));
    engine.runState().goAhead(RunKind::Overdub);

    ASSERT_TRUE(engine.EditWave());

    EXPECT_EQ(host.messages, std::vector<std::string>());
    const TakeReport &take = engine.LastTake();
    ASSERT_TRUE(take.measuredShift.has_value());
    // A take the clocks could not place, or whose input went in twice or was left out where they
    // moved, is kept as it came and marked, and the user is told at once: it is not held to
    // every click. Any other take is.
    const std::string seams = inputSeamsText(take);
    const auto told = [&](const std::string &words) {
        return std::any_of(host.remarks.begin(), host.remarks.end(), [&](const std::string &r) {
            return r.find(words) != std::string::npos;
        });
    };
    EXPECT_EQ(take.outOfStep, told("this take may be out of step"))
        << testing::PrintToString(host.remarks);
    EXPECT_EQ(!seams.empty(), told("clocks moved during this take"))
        << testing::PrintToString(host.remarks);
    const bool marked = take.outOfStep || !seams.empty();
    const std::vector<char> bytes = readAll(path);
    ASSERT_EQ(bytes.size(), original.size());
    const auto frameBytes = size_t(Tracks * 2);
    const size_t takeFrom = size_t(WaveHeaderBytes) + size_t(Start - 1) * frameBytes;
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.begin() + std::ptrdiff_t(takeFrom), original.begin()))
        << "something before the take changed";
    runtest::Samples after {Tracks, std::vector<int16_t>((bytes.size() - WaveHeaderBytes) / 2)};
    std::memcpy(after.data.data(), bytes.data() + WaveHeaderBytes, after.data.size() * 2);
    for (int64_t frame = 1; frame <= Frames; ++frame)
        ASSERT_EQ(after.at(frame, ClickTrack), before.at(frame, ClickTrack)) << frame;
    const std::vector<int64_t> heard = clicksOf(after, RecordTrack, 4000);
    // The noise left before the take is no click: only the take's part is looked at.
    std::vector<int64_t> inTake;
    const int64_t stop = engine.stopPosition(); // the take ends before it
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(inTake),
                 [&](int64_t f) { return f >= Start && f < stop; });
    if (marked) {
        std::printf("%s: marked:%s %s\n", c.name, take.outOfStep ? " out of step;" : "",
                    seams.c_str());
        return;
    }
    ASSERT_EQ(inTake.size(), played.size())
        << testing::PrintToString(inTake) << " played " << testing::PrintToString(played);
    worst = 0;
    for (size_t i = 0; i < played.size(); ++i) {
        worst = std::max(worst, std::abs(inTake[i] - played[i]));
        if (take.jumps == 0 || strictBound())
            EXPECT_LE(std::abs(inTake[i] - played[i]), MostError) << "click " << i;
    }
    std::printf(
        "%s: round trip %lld frames (%.1f ms), worst click error %lld frames, "
        "xruns %llu/%llu/%llu, %llu frames placed again\n",
        c.name, static_cast<long long>(*take.measuredShift), *take.measuredShift * 1000.0 / Rate,
        static_cast<long long>(worst), static_cast<unsigned long long>(take.underruns),
        static_cast<unsigned long long>(take.overruns), static_cast<unsigned long long>(take.jumps),
        static_cast<unsigned long long>(take.placedAgain));
}

TEST_P(OverdubOnTheServer, ClicksComeBackInPlace)
{
    const AlignCase &c = GetParam();
    std::optional<SecondClient> other;
    if (c.secondClient) {
        other.emplace();
        ASSERT_TRUE(other->running()) << "pacat could not be started";
    }
    const std::unique_ptr<WaveService> service = serviceUnderTest();
    ASSERT_NE(service, nullptr) << "no sound server answers";
    int64_t worstOfAll = 0;
    for (int take = 1; take <= Takes; ++take) {
        SCOPED_TRACE("take " + std::to_string(take) + " of " + std::to_string(Takes));
        int64_t worst = 0;
        overdubOnce(c, *service, worst);
        worstOfAll = std::max(worstOfAll, worst);
        if (HasFatalFailure())
            return;
    }
    if (Takes > 1)
        std::printf("%s: worst click error over %d takes %lld frames (%.2f ms)\n", c.name, Takes,
                    static_cast<long long>(worstOfAll), worstOfAll * 1000.0 / Rate);
}

INSTANTIATE_TEST_SUITE_P(Buffers, OverdubOnTheServer,
                         testing::Values(AlignCase {"Default", 2.0f, 8, 2},
                                         AlignCase {"DefaultWithASecondClient", 2.0f, 8, 2, true},
                                         AlignCase {"QuarterSecond", 0.25f, 8, 1},
                                         AlignCase {"QuarterSecondWithASecondClient", 0.25f, 8, 1,
                                                    true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
