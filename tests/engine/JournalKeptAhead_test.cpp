// A step kept ahead of its writer: writes in any order and shape inside and past the recording
// undo to the recording before and redo to the one after byte for byte, though the step kept a
// stretch at a time with one sync each and skipped the writes that fell inside what it held;
// and no write begins before the image holds what it replaces.

#include "EngineTestSupport.h"
#include "RunTestSupport.h"

#include "engine/undo/JournalStep.h"
#include "engine/undo/UndoJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Tracks = 4;
constexpr int64_t FrameBytes = Tracks * 2;
constexpr int64_t Frames = 5000;
constexpr int64_t SamplesStart = 3000;

// One write of the writer: frames from a frame, of the tracks in lanes (0: whole frames).
struct Write
{
    int64_t frame = 0;
    int64_t frames = 0;
    uint32_t lanes = 0;
};

struct AheadCase
{
    const char *name;
    int64_t keepAheadFrames;
    std::vector<Write> writes;
    size_t mostRecords; // the header's and one a stretch kept
};

void PrintTo(const AheadCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<Write> forward(int64_t from, int64_t to, int64_t frames, uint32_t lanes)
{
    std::vector<Write> writes;
    for (int64_t f = from; f < to; f += frames) {
        writes.push_back({f, std::min(frames, to - f), lanes});
    }
    return writes;
}

std::vector<Write> joined(std::initializer_list<std::vector<Write>> parts)
{
    std::vector<Write> all;
    for (const auto &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class KeptAhead : public testing::TestWithParam<AheadCase>
{
public:
    // Every frame of the write inside the recording's old length, in the write's tracks, lies in
    // a record the image already holds (the stretches kept ahead are kept on another thread).
    void expectHeld(const Write &w)
    {
        PosixFile image = PosixFile::openForReading(UndoJournal(path).pathOf(1, "undo"));
        const ImageScan scan = scanImage(image.fd());
        ASSERT_NE(scan.state, ImageScan::State::Damaged) << scan.problem;
        for (int64_t f = w.frame; f < std::min(w.frame + w.frames, Frames); ++f) {
            const int64_t at = SamplesStart + f * FrameBytes;
            const bool held = std::ranges::any_of(scan.records, [&](const ImageScan::Record &r) {
                const Extent &e = r.extent;
                const bool inside = e.offset <= at && at + FrameBytes <= e.offset + e.span();
                return inside
                    && (e.lanes == 0
                        || ((at - e.offset) % e.stride == 0 && w.lanes != 0
                            && (w.lanes & ~e.lanes) == 0));
            });
            ASSERT_TRUE(held) << "frame " << f << " written before the journal held it";
        }
    }

    // New samples into the write's tracks, after the step has kept what they replace.
    void write(JournalStep &step, int fd, const Write &w, std::mt19937 &random)
    {
        const int64_t offset = SamplesStart + w.frame * FrameBytes;
        const int64_t bytes = w.frames * FrameBytes;
        ASSERT_TRUE(step.beforeWrite(offset, bytes, uint32_t(FrameBytes), w.lanes)) << step.error();
        expectHeld(w);
        std::vector<uint8_t> frames(static_cast<size_t>(bytes), 0);
        ASSERT_GE(::pread(fd, frames.data(), frames.size(), offset), 0);
        for (size_t i = 0; i < frames.size(); ++i) {
            const size_t lane = i % size_t(FrameBytes) / 2;
            if (w.lanes == 0 || (w.lanes >> lane & 1U) != 0) {
                frames[i] = static_cast<uint8_t>(random());
            }
        }
        ASSERT_EQ(::pwrite(fd, frames.data(), frames.size(), offset), ssize_t(frames.size()));
    }

    ScratchFolder folder;
    std::string path = folder.file("take.ovw");
};

TEST_P(KeptAhead, UndoesAndRedoesByteForByteWithOneRecordAStretch)
{
    const AheadCase &c = GetParam();
    runtest::writeRecording(path, 44100, runtest::randomSamples(Tracks, Frames));
    const std::vector<uint8_t> before = readAll(path);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::string error;
    auto step = JournalStep::begin(path, fd, StepKind::Import, 0b1111, error,
                                   c.keepAheadFrames * FrameBytes);
    ASSERT_TRUE(step) << error;
    std::mt19937 random(11);
    for (const Write &w : c.writes) {
        write(*step, fd, w, random);
    }
    ASSERT_TRUE(step->finish(int64_t {1} << 30)) << step->error();
    step.reset();
    ::close(fd);
    const std::vector<uint8_t> after = readAll(path);
    ASSERT_NE(after, before);

    UndoJournal journal(path);
    {
        PosixFile image = PosixFile::openForReading(journal.pathOf(1, "undo"));
        const ImageScan scan = scanImage(image.fd());
        ASSERT_EQ(scan.state, ImageScan::State::Complete) << scan.problem;
        EXPECT_LE(scan.records.size(), c.mostRecords);
    }
    ASSERT_TRUE(journal.undo(error)) << error;
    EXPECT_EQ(readAll(path), before);
    ASSERT_TRUE(journal.redo(error)) << error;
    EXPECT_EQ(readAll(path), after);
    ASSERT_TRUE(journal.undo(error)) << error;
    EXPECT_EQ(readAll(path), before);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, KeptAhead,
    testing::Values(
        // Stretches that end inside a write: its first frames held, the rest kept anew.
        AheadCase {"ForwardBlocksOfTwoTracks", 1050, forward(0, Frames, 100, 0b0110), 1 + 5},
        AheadCase {"ForwardWholeFrames", 1000, forward(0, Frames, 250, 0), 1 + 5},
        AheadCase {"WritesLongerThanTheStretch", 100, forward(0, Frames, 700, 0b0001), 1 + 8},
        AheadCase {
            "BackwardBlocks",
            1000,
            {{4000, 500, 0b0011}, {3500, 500, 0b0011}, {3000, 500, 0b0011}, {0, 500, 0b0011}},
            1 + 4},
        // The second writes of a block find its new samples in the recording: the oldest copy
        // has to win.
        AheadCase {"BlocksWrittenAgain", 600,
                   joined({forward(0, 2000, 200, 0b1000), forward(100, 1500, 300, 0b1000),
                           forward(1900, 2500, 300, 0b1001)}),
                   1 + 12},
        AheadCase {"LanesThenWholeFramesOverThem", 800,
                   joined({forward(1000, 3000, 200, 0b0100), forward(1500, 2500, 200, 0)}), 1 + 8},
        // Only what lies inside the old length is kept; undo cuts the rest off.
        AheadCase {"OnPastTheEnd", 2000, forward(3000, Frames + 3000, 400, 0b0011), 1 + 2}),
    [](const testing::TestParamInfo<AheadCase> &info) { return info.param.name; });

} // namespace
