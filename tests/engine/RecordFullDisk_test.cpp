// A block write that fails in the middle of a take (here the file-size limit of a child process,
// which makes a write fail with EFBIG as a full disk fails with ENOSPC).

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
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
// duringTake, when given, runs at every yield of the run.
void recordUnderALimit(const std::string &path, const std::string &report, rlim_t limit,
                       const std::function<void(int64_t advanced)> &duringTake = {})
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
        if (duringTake) {
            duringTake(host.advanced);
        }
        if (host.advanced >= 40 * FramesPerBuffer) {
            engine.runState().userStop();
        }
    };
    engine.runState().goAhead(RunKind::Recording);
    const bool result = engine.RecordWave();
    std::ofstream out(report);
    out << result << '\n' << engine.Interrupted() << '\n' << engine.Stopped() << '\n';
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

void createRecording(const std::string &path)
{
    runtest::RunHost host;
    OvWaveMultitrack maker(host);
    maker.setRecordingFileName(path);
    maker.setNoOfTracks(Tracks);
    maker.setSampleRate(Rate);
    ASSERT_TRUE(maker.CreateFile());
}

// Runs recordUnderALimit in a child process and reads what it reported.
ChildReport recordInAChild(const std::string &path, const std::string &report, rlim_t limit,
                           const std::function<void(int64_t advanced)> &duringTake = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        recordUnderALimit(path, report, limit, duringTake);
        ::_exit(0);
    }
    int status = 0;
    EXPECT_GT(child, 0);
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return readReport(report);
}

TEST(RecordOnAFullDisk, EndsAtOnceWithTheReasonAndKeepsEveryBlockWritten)
{
    ScratchFolder folder;
    const std::string path = folder.file("take.ovw");
    const std::string report = folder.file("report");
    createRecording(path);
    const std::vector<uint8_t> header = readRecording(path).header();
    // Room for two blocks and half of the third.
    const int64_t kept = SamplesStart + 2 * BlockBytes;

    const ChildReport r = recordInAChild(path, report, rlim_t(kept + BlockBytes / 2));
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

// The clean-up after a failed write cuts the file the run has open, never another file that has
// taken the recording's name in the meantime.
TEST(RecordOnAFullDisk, TheCleanUpNeverCutsAFileRenamedOverTheRecording)
{
    ScratchFolder folder;
    const std::string path = folder.file("take.ovw");
    const std::string other = folder.file("other.bin");
    const std::string report = folder.file("report");
    createRecording(path);
    std::vector<uint8_t> otherBytes(3000000);
    for (size_t i = 0; i < otherBytes.size(); ++i) {
        otherBytes[i] = uint8_t(i * 7 + i / 4096);
    }
    writeAll(other, otherBytes);
    bool renamed = false;

    // The rename comes before the first block write; the third block then meets the limit.
    const ChildReport r = recordInAChild(
        path, report, rlim_t(SamplesStart + 5 * BlockBytes / 2), [&](int64_t advanced) {
            if (!renamed && advanced >= FramesPerBuffer) {
                renamed = ::rename(other.c_str(), path.c_str()) == 0;
            }
        });

    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.messages,
              std::vector<std::string> {"Cannot write to the recording file " + path
                                        + ": File too large. Recording has stopped; everything "
                                          "recorded before this point is kept."});
    EXPECT_EQ(readAll(path), otherBytes);
}

} // namespace
