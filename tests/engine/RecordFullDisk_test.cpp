// A block write that fails in the middle of a take (here the file-size limit of a child process,
// which makes a write fail with EFBIG as a full disk fails with ENOSPC).

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using namespace recordtest;

struct ChildReport
{
    bool result = true;
    bool interrupted = false;
    bool stopped = false;
    std::vector<std::string> messages;
};

// Runs in the child: records tracks 3 and 6 of `path` with every file limited to `limit` bytes,
// and writes what the run said into `report`, one item a line.
void recordUnderALimit(const std::string &path, const std::string &report, rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN); // so that the write fails with EFBIG instead of a signal
    const rlimit fileSize {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    runtest::VirtualCard card({{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}},
                              VirtualDriver::Pacing::Manual);
    HandDrivenHost host(*card.card);
    OvWaveMultitrack engine(host, card.card.get());
    engine.setRecordingFileName(path);
    engine.LoadWaveFileHeader();
    configure(engine, {3, 6});
    engine.setWindowsFileBuffering(false);
    host.onYield = [&] { // far past the limit, should the run not end on its own
        if (host.advanced >= 40 * FramesPerBuffer) {
            engine.Recording = false;
        }
    };
    engine.Recording = true;
    const bool result = engine.RecordWave();
    std::ofstream out(report);
    out << result << '\n' << engine.Interrupted << '\n' << engine.Stopped << '\n';
    for (const std::string &message : host.messages) {
        out << message << '\n';
    }
}

ChildReport readReport(const std::string &report)
{
    ChildReport r;
    std::ifstream in(report);
    in >> r.result >> r.interrupted >> r.stopped;
    in.ignore();
    for (std::string line; std::getline(in, line);) {
        r.messages.push_back(line);
    }
    return r;
}

TEST(RecordOnAFullDisk, EndsAtOnceWithTheReasonAndKeepsEveryBlockWritten)
{
    ScratchFolder folder;
    const std::string path = folder.file("take.ovw");
    const std::string report = folder.file("report");
    {
        runtest::RunHost host;
        OvWaveMultitrack maker(host);
        maker.setRecordingFileName(path);
        maker.setNoOfTracks(Tracks);
        maker.setSampleRate(Rate);
        ASSERT_TRUE(maker.CreateFile());
    }
    const std::vector<uint8_t> header = readRecording(path).header();
    // Room for two blocks and half of the third.
    const int64_t kept = SamplesStart + 2 * BlockBytes;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        recordUnderALimit(path, report, rlim_t(kept + BlockBytes / 2));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const ChildReport r = readReport(report);
    EXPECT_FALSE(r.result);
    EXPECT_TRUE(r.interrupted);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(
        r.messages,
        std::vector<std::string> {"Cannot write to the recording file " + path
                                  + ": File too large. Recording has stopped; everything recorded "
                                    "before this point is kept."});
    const RecordingFile file = readRecording(path);
    // The torn piece of the third block is gone; the two before it are whole.
    ASSERT_EQ(file.length(), kept);
    EXPECT_EQ(file.header(), header);
    const runtest::Samples samples = file.samples();
    const std::vector<int16_t> left = tone(440, samples.frames());
    const std::vector<int16_t> right = tone(1000, samples.frames());
    for (int64_t frame = 1; frame <= samples.frames(); ++frame) {
        for (int t = 1; t <= Tracks; ++t) {
            const int16_t expected = t == 3 ? left[size_t(frame - 1)]
                : t == 6                    ? right[size_t(frame - 1)]
                                            : int16_t {0};
            ASSERT_EQ(samples.at(frame, t), expected) << "frame " << frame << ", track " << t;
        }
    }
}

} // namespace
