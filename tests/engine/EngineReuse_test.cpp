// One engine object for many runs, as the window keeps it: each run must start from the first
// buffer of a block whatever the run before it left, and a block must never land on the header.

#include "RecordTestSupport.h"
#include "engine/format/OvRawFile.h"
#include "engine/runs/RecordingRun.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

enum class Step { Mix, Play, Overdub, Record };

// Two runs on one engine, and the number of buffers to a block for both.
struct ReuseCase
{
    const char *name;
    int blockSize;
    Step first;
    Step second;
};

// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const ReuseCase &c, std::ostream *os)
{
    *os << c.name;
}

// Three buffers and a bit: a playback ends on a buffer number that is not the last of a block.
constexpr int64_t Frames = 3 * FramesPerBuffer + 100;
// Three full buffers, and a fourth for the 100 frames left over.
constexpr int64_t BuffersInRecording = 4;
constexpr int RecordTrack = 3;

class EngineReuse : public testing::TestWithParam<ReuseCase>
{
protected:
    // The block size and tracks are set before Setup, which comes last so that it works with them.
    void SetUp() override
    {
        before = runtest::randomSamples(Tracks, Frames);
        runtest::writeRecording(path, Rate, before, &engine);
        engine.setPlaybackMode(2);
        for (int t = 1; t <= Tracks; ++t) {
            engine.setTrackPlaybackSetting(t, -1);
        }
        configure(engine, {RecordTrack});
        engine.setBlockSize(GetParam().blockSize);
        engine.Setup();
    }

    bool run(Step kind)
    {
        // The stop condition of an earlier recording would otherwise stay installed. Its limit has
        // already passed, so it would stop this run at its first yield.
        host.onYield = {};
        switch (kind) {
        case Step::Mix:
            engine.runState().goAhead(RunKind::Mixdown);
            return engine.MixWave(folder.file("mix.pcm"));
        case Step::Play:
            engine.runState().goAhead(RunKind::Playback);
            return engine.PlayWave();
        case Step::Overdub:
            engine.runState().goAhead(RunKind::Overdub);
            return engine.EditWave();
        case Step::Record: {
            // Counted from where the host stands now, because advanced keeps growing over both
            // runs.
            const int64_t until = host.advanced + 3 * FramesPerBlock * GetParam().blockSize;
            // The limit is captured by value: the function stays in the host after this block has
            // ended.
            host.onYield = [&, until] {
                if (host.advanced >= until) {
                    // The other runs end by themselves with the recording; a take goes on until
                    // the user stops it.
                    engine.runState().userStop();
                }
            };
            engine.runState().goAhead(RunKind::Recording);
            return engine.RecordWave();
        }
        }
        return false;
    }

    // The second run did its whole work.
    void expectComplete(Step kind, int writesBefore)
    {
        const RecordingFile file = readRecording(path);
        // Compared with the header as the first run left it, so just the second run is held to
        // account.
        EXPECT_EQ(file.header(), header) << "the header was overwritten";
        // A fresh engine has to make sense of the header from the disk, without help from what the
        // tested engine remembers.
        OvWaveMultitrack reader(host);
        reader.setRecordingFileName(path);
        EXPECT_TRUE(reader.LoadWaveFileHeader());
        // The service counts over both runs. For two playbacks the total is 8, less the 4 of the
        // first.
        const int writes = service.calls("waveOutWrite") - writesBefore;
        const runtest::Samples samples = file.samples();
        switch (kind) {
        case Step::Play:
            EXPECT_EQ(writes, BuffersInRecording);
            break;
        case Step::Overdub:
            EXPECT_EQ(writes, BuffersInRecording);
            EXPECT_NE(samples.at(1 + FramesPerBuffer / 2, RecordTrack),
                      before.at(1 + FramesPerBuffer / 2, RecordTrack))
                << "the first block was not overdubbed";
            break;
        case Step::Record: {
            // The take starts at frame 1 with the first frame of the tone.
            const int64_t frames = FramesPerBuffer * GetParam().blockSize;
            // One whole block has to be there before its frames are read: with blocks of 2, two
            // buffers' worth.
            ASSERT_GE(samples.frames(), frames);
            const std::vector<int16_t> left = tone(440, frames);
            for (int64_t frame = 1; frame <= frames; ++frame) {
                // Frames count from 1 in the recording and from 0 in the tone.
                ASSERT_EQ(samples.at(frame, RecordTrack), left[size_t(frame - 1)])
                    << "frame " << frame;
            }
            break;
        }
        // No case has a mixdown as its second run, so there is nothing to check beyond the header.
        case Step::Mix:
            break;
        }
    }

    // The order of these members matters: each is built from ones above it, and they are destroyed
    // in reverse.
    ScratchFolder folder;
    std::string path = folder.file("take.ovw");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}},
                               VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card};
    runtest::FailingWaveService service {*card.card};
    OvWaveMultitrack engine {host, &service};
    runtest::Samples before;
    std::vector<uint8_t> header;
};

TEST_P(EngineReuse, TheSecondRunStartsAtABlocksFirstBuffer)
{
    const ReuseCase &c = GetParam();
    ASSERT_TRUE(run(c.first));
    // The streamed text is evaluated on failure alone, so front() is not reached while the list is
    // empty.
    ASSERT_TRUE(host.messages.empty()) << host.messages.front();
    header = readRecording(path).header();
    const int writesBefore = service.calls("waveOutWrite");

    EXPECT_TRUE(run(c.second));

    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    // A take ended by the user's stop does not count as interrupted either.
    EXPECT_FALSE(engine.Interrupted());
    expectComplete(c.second, writesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, EngineReuse,
    testing::Values(ReuseCase {"MixThenRecordBlocksOf2", 2, Step::Mix, Step::Record},
                    ReuseCase {"MixThenRecordBlocksOf4", 4, Step::Mix, Step::Record},
                    ReuseCase {"PlayTwiceBlocksOf2", 2, Step::Play, Step::Play},
                    ReuseCase {"PlayTwiceBlocksOf4", 4, Step::Play, Step::Play},
                    ReuseCase {"PlayThenOverdubBlocksOf2", 2, Step::Play, Step::Overdub},
                    ReuseCase {"PlayThenOverdubBlocksOf4", 4, Step::Play, Step::Overdub},
                    ReuseCase {"PlayThenRecordBlocksOf2", 2, Step::Play, Step::Record}),
    [](const testing::TestParamInfo<ReuseCase> &info) { return info.param.name; });

// The block-writing path itself refuses a block whose first buffer was never placed in the file.
class BlockProbe : public RecordingRun
{
public:
    using RecordingRun::closeDataFile;
    using RecordingRun::openDataFile;
    using RecordingRun::RecordingRun;

    // Two buffers to a block, both as a run leaves them when only the second was placed.
    void setUpOneBlock()
    {
        std::string error;
        ASSERT_TRUE(useGeometry(2, error)) << error;
        ASSERT_EQ(geometry().buffersPerBlock, 2);
        AllocateLogicalBuffers(2, false);
        ASSERT_TRUE(AllocatePhysicalBlocks(1, 16, 8));
        // Sevens, not zeros, so that a block written by mistake shows in the file's bytes.
        physicalBlock(1).data.assign(16, int16_t {7});
        logicalBuffer(1).physicalBlock = 1;
        logicalBuffer(2).physicalBlock = 1;
    }
};

TEST(BlockWrite, BelowTheFirstSampleByteIsRefused)
{
    ScratchFolder folder;
    const std::string path = folder.file("take.ovw");
    TestHost host;
    OvWaveMultitrack engine(host);
    engine.setRecordingFileName(path);
    engine.setNoOfBuffers(2);
    engine.setBlockSize(2);
    ASSERT_TRUE(engine.CreateFile());
    // Taken once the header is on disk and before the run opens the file.
    const std::vector<uint8_t> before = readAll(path);
    BlockProbe run(engine);
    run.setUpOneBlock();
    ASSERT_TRUE(run.openDataFile(OvRawFile::ReadWrite, false));

    // Buffer 2 completes the block, so this is the call that would write it.
    EXPECT_FALSE(run.WriteCompletedBlock(2));
    // Closed before the file is read again, so nothing is still held back.
    run.closeDataFile();

    EXPECT_NE(run.blockWriteError().find("inside the header"), std::string::npos)
        << run.blockWriteError();
    // The refusal alone does not prove that nothing was written; the unchanged bytes do.
    EXPECT_EQ(readAll(path), before);
}

} // namespace
