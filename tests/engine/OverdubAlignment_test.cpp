// Overdubbed clicks land on the frame where they were played, whatever the delay between the
// virtual card's output and its loopback input, at real time and four times faster: the run
// lines the take up by the device clocks.

#include "RecordTestSupport.h"
#include "engine/undo/UndoJournal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace {

using namespace recordtest;

constexpr int ClickRate = 44100;
constexpr int ClickTrack = 1;
constexpr int RecordTrack = 3;
constexpr int16_t ClickLevel = 16000;

struct AlignCase
{
    uint32_t latency; // frames
    int speed;
    // A delay the card does not report, told to the engine as calibrated; the card has none, so
    // the take lands this much early.
    int64_t calibrated = 0;
};

void PrintTo(const AlignCase &c, std::ostream *os)
{
    *os << c.latency << " frames at speed " << c.speed << ", " << c.calibrated << " calibrated";
}

std::vector<char> readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frames (from 1) of a track that hold a click.
std::set<int64_t> clicksOf(const runtest::Samples &samples, int track)
{
    std::set<int64_t> clicks;
    for (int64_t frame = 1; frame <= samples.frames(); ++frame) {
        if (std::abs(samples.at(frame, track)) > 1000)
            clicks.insert(frame);
    }
    return clicks;
}

// The click track plays while the record track records, in buffers of 2 s × 8.
void setUpClickOverdub(OvWaveMultitrack &engine)
{
    engine.setPlaybackMode(1);
    for (int t = 1; t <= Tracks; ++t)
        engine.setTrackPlaybackSetting(t, t == ClickTrack ? -1 : 0);
    configure(engine, {RecordTrack}, 1);
    engine.setTimeSlice(2.0f);
    engine.setNoOfBuffers(8);
    engine.Setup();
}

class OverdubAlignment : public testing::TestWithParam<AlignCase>
{
};

TEST_P(OverdubAlignment, ClicksLandOnTheFrameTheyWerePlayed)
{
    const AlignCase &c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.file("clicks.ovw");
    runtest::VirtualCard card({{"TAMRIX_VIRTUAL_LATENCY", std::to_string(c.latency)},
                               {"TAMRIX_VIRTUAL_SPEED", std::to_string(c.speed)}});
    runtest::RunHost host(card.card.get());
    OvWaveMultitrack engine(host, card.card.get());
    // One second of silence with a click every 0.1 s and one 30 ms before the end; the ring holds
    // two seconds, so the whole recording is read before the first buffer is heard.
    constexpr int64_t Frames = ClickRate;
    runtest::Samples before {Tracks, std::vector<int16_t>(size_t(Frames * Tracks))};
    for (int64_t frame = 1000; frame <= Frames; frame += ClickRate / 10)
        before.data[size_t((frame - 1) * Tracks + ClickTrack - 1)] = ClickLevel;
    const int64_t lastClick = Frames - ClickRate * 30 / 1000;
    before.data[size_t((lastClick - 1) * Tracks + ClickTrack - 1)] = ClickLevel;
    runtest::writeRecording(path, ClickRate, before, &engine);
    setUpClickOverdub(engine);
    engine.setCalibratedDelayFrames(c.calibrated);
    engine.runState().goAhead(RunKind::Overdub);

    ASSERT_TRUE(engine.EditWave());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_FALSE(engine.LastTake().outOfStep);
    ASSERT_TRUE(engine.LastTake().measuredShift.has_value());
    const runtest::Samples after = readRecording(path).samples();
    const std::set<int64_t> played = clicksOf(before, ClickTrack);
    ASSERT_EQ(played.size(), 11u);
    std::set<int64_t> expected;
    for (int64_t frame : played)
        expected.insert(frame - c.calibrated);
    EXPECT_EQ(clicksOf(after, RecordTrack), expected);
    EXPECT_EQ(clicksOf(after, ClickTrack), played);
}

// The card's stamps wander against its frames while the sound keeps its pace, as a sound server's
// do while another client plays: read off the first stamps alone, the take's start went in tens
// of frames off. Placed again once the take has ended, every click lands within a few frames, and
// undoing the take gives back the recording byte for byte.
TEST(OverdubAlignmentWander, TheTakeIsPlacedByTheWholeTakesClocks)
{
    // The stamps' average keeps what is left of the wander over a take that is not a whole number
    // of sines: a frame or two. Placed in real time only, clicks were 21 to over 40 frames off.
    constexpr int64_t MostWanderError = 4;
    ScratchFolder folder;
    const std::string path = folder.file("clicks.ovw");
    runtest::VirtualCard card({{"TAMRIX_VIRTUAL_LATENCY", "441"},
                               {"TAMRIX_VIRTUAL_WANDER", "40"},
                               {"TAMRIX_VIRTUAL_SPEED", "4"}});
    runtest::RunHost host(card.card.get());
    OvWaveMultitrack engine(host, card.card.get());
    engine.setUndoBudget(int64_t {1} << 30);
    // Two seconds of noise on the record track, with a click every 0.1 s on the click track.
    constexpr int64_t Frames = 2 * ClickRate;
    runtest::Samples before = runtest::randomSamples(Tracks, Frames, 11);
    for (int64_t frame = 1; frame <= Frames; ++frame) {
        const bool click = frame >= 1000 && (frame - 1000) % (ClickRate / 10) == 0;
        before.data[size_t((frame - 1) * Tracks + ClickTrack - 1)] = click ? ClickLevel : 0;
    }
    runtest::writeRecording(path, ClickRate, before, &engine);
    const std::vector<char> original = readAll(path);
    setUpClickOverdub(engine);
    engine.runState().goAhead(RunKind::Overdub);

    ASSERT_TRUE(engine.EditWave());

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_FALSE(engine.LastTake().outOfStep);
    EXPECT_GT(engine.LastTake().placedAgain, 0u);
    const runtest::Samples after = readRecording(path).samples();
    int64_t clicks = 0;
    for (int64_t frame = 1; frame <= Frames; ++frame) {
        if (before.at(frame, ClickTrack) == 0)
            continue;
        ++clicks;
        int64_t heard = 0; // the loudest record-track frame near the click
        for (int64_t f = std::max<int64_t>(1, frame - 40); f <= std::min(Frames, frame + 40); ++f) {
            if (heard == 0
                || std::abs(after.at(f, RecordTrack)) > std::abs(after.at(heard, RecordTrack)))
                heard = f;
        }
        EXPECT_GT(std::abs(after.at(heard, RecordTrack)), 1000) << "click at " << frame;
        EXPECT_LE(std::abs(heard - frame), MostWanderError)
            << "click at " << frame << " heard at " << heard;
    }
    EXPECT_EQ(clicks, 20);

    std::string error;
    ASSERT_TRUE(UndoJournal(path).undo(error)) << error;
    EXPECT_EQ(readAll(path), original);
}

// Stamps that stray by far more than one shift holds, over a take longer than the part placed
// again at its end: the run follows them, so input goes in twice and is left out where they
// moved. The take is kept, marked, and the user hears of it at once.
TEST(OverdubAlignmentWander, InputTheClocksMovedIsToldAndTheTakeKept)
{
    ScratchFolder folder;
    const std::string path = folder.file("long.ovw");
    runtest::VirtualCard card({{"TAMRIX_VIRTUAL_LATENCY", "441"},
                               {"TAMRIX_VIRTUAL_WANDER", "2000"},
                               {"TAMRIX_VIRTUAL_SPEED", "40"}});
    runtest::RunHost host(card.card.get());
    OvWaveMultitrack engine(host, card.card.get());
    runtest::writeRecording(path, ClickRate, runtest::randomSamples(Tracks, 30 * ClickRate, 5),
                            &engine);
    setUpClickOverdub(engine);
    engine.runState().goAhead(RunKind::Overdub);

    ASSERT_TRUE(engine.EditWave());

    const TakeReport &take = engine.LastTake();
    EXPECT_GT(take.inputRepeated + take.inputSkipped, 0u);
    const auto told = std::find_if(host.remarks.begin(), host.remarks.end(), [](const auto &r) {
        return r.find("clocks moved during this take") != std::string::npos;
    });
    ASSERT_NE(told, host.remarks.end()) << testing::PrintToString(host.remarks);
    EXPECT_NE(told->find(inputSeamsText(take)), std::string::npos) << *told;
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

INSTANTIATE_TEST_SUITE_P(Delays, OverdubAlignment,
                         testing::Values(AlignCase {0, 1}, AlignCase {1, 1}, AlignCase {441, 1},
                                         AlignCase {4410, 1}, AlignCase {44100, 1},
                                         AlignCase {0, 4}, AlignCase {1, 4}, AlignCase {441, 4},
                                         AlignCase {4410, 4}, AlignCase {44100, 4},
                                         AlignCase {441, 4, 7}),
                         [](const auto &info) {
                             return "Latency" + std::to_string(info.param.latency) + "Speed"
                                 + std::to_string(info.param.speed) + "Calibrated"
                                 + std::to_string(info.param.calibrated);
                         });

} // namespace
