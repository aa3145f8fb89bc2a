// Undo and redo of the steps that overwrite a recording, on the virtual card: each gives the file
// back byte for byte; a damaged journal is never applied; the disk budget drops the oldest steps;
// a journal that cannot be written stops the run before anything unjournaled is overwritten.

#include "RecordTestSupport.h"
#include "SoundFileSupport.h"

#include "engine/ImportRun.h"
#include "engine/UndoJournal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

namespace {

using namespace recordtest;
using Bytes = std::vector<uint8_t>;

constexpr int64_t Budget = int64_t {1} << 30;

class UndoTest : public testing::Test
{
public:
    void SetUp() override { engine.setUndoBudget(Budget); }

    void fill(int64_t frames)
    {
        runtest::writeRecording(path, Rate, runtest::randomSamples(Tracks, frames), &engine);
    }

    // Records for about `buffers` buffers from `start` (0: frame 1).
    void record(std::initializer_list<int> tracks, int64_t buffers, int64_t start = 0)
    {
        configure(engine, tracks);
        if (start > 0) {
            engine.setPositioningOn(true);
            const int64_t frames = int64_t(engine.FileSizeInSamples());
            engine.ChangePosition(int32_t(start * 1000 / frames), 1000);
        }
        const int64_t from = host.advanced;
        host.onYield = [&, buffers, from] {
            if (duringTake) {
                duringTake();
            }
            if (host.advanced - from >= buffers * FramesPerBuffer) {
                engine.Recording = false;
            }
        };
        engine.Recording = true;
        ASSERT_TRUE(engine.RecordWave()) << (host.messages.empty() ? "" : host.messages.front());
        engine.setPositioningOn(false);
        host.onYield = {};
    }

    void overdub(std::initializer_list<int> tracks, int recordMode = 2)
    {
        for (int t = 1; t <= Tracks; ++t) {
            engine.setTrackPlaybackSetting(t, -1);
        }
        configure(engine, tracks, recordMode);
        engine.Playing = true;
        ASSERT_TRUE(engine.EditWave()) << (host.messages.empty() ? "" : host.messages.front());
    }

    void erase()
    {
        UndoJournal journal(path);
        std::string error;
        ASSERT_TRUE(journal.erase([&] { return engine.CreateFile(); }, Budget, error)) << error;
    }

    // A stereo sound into tracks `track` and the next from `atFrame` on.
    void import(int track, int64_t atFrame, int64_t frames)
    {
        const std::string sound = folder.file("sound.wav");
        ASSERT_EQ(soundtest::writeSound(sound, 2, Rate, runtest::randomSamples(2, frames, 5).data),
                  "");
        ASSERT_TRUE(ImportSound(engine, {sound, track, atFrame, false}))
            << (host.messages.empty() ? "" : host.messages.front());
    }

    bool undo()
    {
        std::string error;
        const bool done = UndoJournal(path).undo(error);
        lastError = error;
        return done;
    }

    bool redo()
    {
        std::string error;
        const bool done = UndoJournal(path).redo(error);
        lastError = error;
        return done;
    }

    // The table of steps reaches into the fixture, so everything here is public.
    ScratchFolder folder;
    std::string path = folder.file("take.ovw");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}},
                               VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card};
    OvWaveMultitrack engine {host, card.card.get()};
    std::string lastError;
    std::function<void()> duringTake; // at every yield of a recording
};

struct StepCase
{
    const char *name;
    std::function<void(UndoTest &)> before; // the recording the step starts from
    std::function<void(UndoTest &)> step;
};

class UndoSteps : public UndoTest
{
public:
    void run(const StepCase &c)
    {
        c.before(*this);
        const Bytes before = readAll(path);
        c.step(*this);
        const Bytes after = readAll(path);
        ASSERT_NE(after, before);

        ASSERT_TRUE(undo()) << lastError;
        EXPECT_EQ(readAll(path), before);
        ASSERT_TRUE(redo()) << lastError;
        EXPECT_EQ(readAll(path), after);
        ASSERT_TRUE(undo()) << lastError;
        EXPECT_EQ(readAll(path), before);
    }
};

class EachStep : public UndoSteps, public testing::WithParamInterface<StepCase>
{
};

void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

// The step's own test: the recording it starts from, then the step.
TEST_P(EachStep, UndoGivesTheFileBeforeAndRedoTheFileAfterByteForByte)
{
    run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EachStep,
    testing::Values(
        StepCase {"RecordIntoAnEmptyRecording",
                  [](UndoTest &t) {
                      t.engine.setNoOfTracks(Tracks);
                      t.engine.setSampleRate(Rate);
                      t.engine.setRecordingFileName(t.path);
                      ASSERT_TRUE(t.engine.CreateFile());
                  },
                  [](UndoTest &t) {
                      t.record({3, 6}, 9);
                  }},
        // Whole frames replaced from the start on, the file lengthened past its end, and a fader
        // moved during the take: the header the run writes at its end goes back too.
        StepCase {"RecordAtAStartInsideSound", [](UndoTest &t) { t.fill(4 * FramesPerBlock + 77); },
                  [](UndoTest &t) {
                      t.duringTake = [&t] {
                          t.engine.setTrackPlaybackVolume(2, 99);
                          t.engine.UpdateWaveFileHeader();
                      };
                      t.record({2}, 12, 2 * FramesPerBlock + 5);
                      ASSERT_EQ(readAll(t.path)[584 + 4], 99) << "the header written at the end";
                  }},
        StepCase {"OverdubOfOneTrack", [](UndoTest &t) { t.fill(5 * FramesPerBlock + 300); },
                  [](UndoTest &t) { t.overdub({4}, 1); }},
        StepCase {"OverdubOfTwoTracks", [](UndoTest &t) { t.fill(5 * FramesPerBlock + 300); },
                  [](UndoTest &t) {
                      t.overdub({3, 6});
                  }},
        StepCase {"Erase", [](UndoTest &t) { t.fill(3 * FramesPerBlock); },
                  [](UndoTest &t) { t.erase(); }},
        // Two tracks replaced inside the recording, and whole frames added past its end.
        StepCase {"ImportOfAStereoSound", [](UndoTest &t) { t.fill(3 * FramesPerBlock + 10); },
                  [](UndoTest &t) { t.import(3, 2 * FramesPerBlock, 2 * FramesPerBlock); }}),
    [](const testing::TestParamInfo<StepCase> &info) { return info.param.name; });

TEST_F(UndoSteps, SeveralStepsAreUndoneNewestFirstAndRedoneOldestFirst)
{
    fill(4 * FramesPerBlock);
    std::vector<Bytes> states {readAll(path)};
    overdub({1, 2});
    states.push_back(readAll(path));
    record({5}, 7, FramesPerBlock);
    states.push_back(readAll(path));
    erase();
    states.push_back(readAll(path));
    record({8}, 5);
    states.push_back(readAll(path));

    const std::vector<UndoStep> steps = UndoJournal(path).steps();
    ASSERT_EQ(steps.size(), 4U);
    EXPECT_EQ(steps[0].name(), "overdub of tracks 1–2");
    EXPECT_EQ(steps[1].name(), "recording of track 5");
    EXPECT_EQ(steps[2].name(), "erase");
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(undo()) << lastError;
        ASSERT_EQ(readAll(path), states[i - 1]) << "undo back to state " << i - 1;
    }
    EXPECT_FALSE(undo());
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(redo()) << lastError;
        ASSERT_EQ(readAll(path), states[i]) << "redo to state " << i;
    }
    EXPECT_FALSE(redo());
}

TEST_F(UndoSteps, ANewStepAfterAnUndoDropsTheRedoSide)
{
    fill(3 * FramesPerBlock);
    overdub({1});
    ASSERT_TRUE(undo());
    overdub({2});
    const std::vector<UndoStep> steps = UndoJournal(path).steps();
    ASSERT_EQ(steps.size(), 1U);
    EXPECT_FALSE(steps[0].undone);
    EXPECT_EQ(steps[0].name(), "overdub of track 2");
}

// A byte of the journal changed on disk: the undo says so, sets the journal aside and leaves the
// recording exactly as it was.
TEST_F(UndoSteps, ADamagedJournalIsReportedAndSetAsideAndTheRecordingIsUntouched)
{
    fill(4 * FramesPerBlock);
    overdub({3, 6});
    const Bytes after = readAll(path);
    const std::string image = UndoJournal(path).pathOf(1, "undo");
    Bytes journal = readAll(image);
    journal[journal.size() / 2] ^= 0x40;
    writeAll(image, journal);

    EXPECT_FALSE(undo());
    EXPECT_NE(lastError.find("is damaged"), std::string::npos) << lastError;
    EXPECT_NE(lastError.find("set aside"), std::string::npos) << lastError;
    EXPECT_EQ(readAll(path), after);
    EXPECT_FALSE(std::filesystem::exists(path + ".undo"));
    EXPECT_TRUE(UndoJournal(path).steps().empty());
}

// A recording changed by other means since the step: applying the step would mix the two.
TEST_F(UndoSteps, ARecordingChangedOutsideTheJournalIsNotUndone)
{
    fill(4 * FramesPerBlock);
    overdub({3});
    Bytes changed = readAll(path);
    changed.resize(changed.size() - 16);
    writeAll(path, changed);

    EXPECT_FALSE(undo());
    EXPECT_NE(lastError.find("changed after the overdub of track 3"), std::string::npos)
        << lastError;
    EXPECT_EQ(readAll(path), changed);
}

// A journal kept before journals had an identity: images without one, no identity in the
// folder. It is still undone and redone byte for byte, and takes new steps after its old ones.
TEST_F(UndoSteps, AJournalKeptBeforeJournalsHadAnIdentityIsStillUndone)
{
    fill(4 * FramesPerBlock);
    const Bytes before = readAll(path);
    overdub({3, 6});
    const Bytes after = readAll(path);
    const std::string image = UndoJournal(path).pathOf(1, "undo");
    {
        PosixFile old = PosixFile::openForReading(image);
        const ImageScan scan = scanImage(old.fd());
        ASSERT_EQ(scan.state, ImageScan::State::Complete);
        ImageInfo info = scan.info;
        info.marked = false;
        ImageWriter writer;
        const std::string unmarked = image + ".old";
        ASSERT_TRUE(
            writer.create(PosixFile(::open(unmarked.c_str(), O_WRONLY | O_CREAT, 0600)), info));
        for (const ImageScan::Record &r : scan.records) {
            Bytes data(size_t(r.extent.dataBytes()));
            ASSERT_TRUE(readExactlyAt(old.fd(), data, r.dataAt));
            ASSERT_TRUE(writer.add(r.extent, data));
        }
        ASSERT_TRUE(writer.finish(scan.end));
        std::filesystem::rename(unmarked, image);
    }
    std::filesystem::remove(path + ".undo/identity");

    EXPECT_TRUE(UndoJournal(path).recover().empty());
    ASSERT_TRUE(undo()) << lastError;
    EXPECT_EQ(readAll(path), before);
    ASSERT_TRUE(redo()) << lastError;
    EXPECT_EQ(readAll(path), after);
    overdub({1});
    ASSERT_TRUE(undo()) << lastError;
    ASSERT_TRUE(undo()) << lastError;
    EXPECT_EQ(readAll(path), before);
}

// The recording cut shorter by another program while a step is kept: the message says so, not
// whatever error an earlier call left behind.
TEST_F(UndoSteps, ARecordingCutShortUnderAStepIsToldAsSuch)
{
    fill(4 * FramesPerBlock);
    PosixFile file = PosixFile::openForReadWrite(path);
    std::string error;
    const auto step = JournalStep::begin(path, file.fd(), StepKind::Import, 1, error);
    ASSERT_TRUE(step) << error;
    ASSERT_EQ(::ftruncate(file.fd(), SamplesStart), 0);

    errno = ETIMEDOUT;
    EXPECT_FALSE(step->beforeWrite(SamplesStart + BlockBytes, BlockBytes));
    EXPECT_NE(step->error().find("the recording ends at byte 3000"), std::string::npos)
        << step->error();
    EXPECT_EQ(step->error().find(std::strerror(ETIMEDOUT)), std::string::npos) << step->error();
}

TEST_F(UndoSteps, TheBudgetDropsTheOldestStepsAndKeepsTheNewest)
{
    fill(4 * FramesPerBlock);
    overdub({1});
    const int64_t oneStep = UndoJournal(path).steps().front().bytes;
    engine.setUndoBudget(2 * oneStep + oneStep / 2);
    overdub({2});
    overdub({3});
    std::vector<int> kept;
    for (const UndoStep &s : UndoJournal(path).steps()) {
        kept.push_back(s.number);
    }
    EXPECT_EQ(kept, (std::vector<int> {2, 3}));

    // Even a budget below one step keeps the newest.
    engine.setUndoBudget(1);
    overdub({4});
    ASSERT_EQ(UndoJournal(path).steps().size(), 1U);
    ASSERT_TRUE(undo()) << lastError;
    EXPECT_FALSE(undo());
}

// Runs in a child of its own user and mount namespaces, with the journal's folder a file system
// of `bytes` bytes: the disk fills while the overdub journals. What the journal held is copied to
// `copy` for the parent, as the small file system goes with the child.
void overdubOnASmallDisk(const std::string &path, int64_t bytes, const std::string &copy,
                         const std::string &report)
{
    std::ofstream out(report);
    const std::string uid = std::to_string(::getuid());
    const std::string gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        out << "skip\n";
        return;
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    const std::string size = "size=" + std::to_string(bytes);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", (path + ".undo").c_str(), "tmpfs", 0, size.c_str()) != 0) {
        out << "skip\n";
        return;
    }
    runtest::VirtualCard card({{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}},
                              VirtualDriver::Pacing::Manual);
    HandDrivenHost host(*card.card);
    OvWaveMultitrack engine(host, card.card.get());
    engine.setUndoBudget(Budget);
    engine.setRecordingFileName(path);
    engine.LoadWaveFileHeader();
    for (int t = 1; t <= Tracks; ++t) {
        engine.setTrackPlaybackSetting(t, -1);
    }
    configure(engine, {3, 6});
    engine.Playing = true;
    const bool result = engine.EditWave();
    std::filesystem::copy(path + ".undo", copy);
    out << result << '\n';
    for (const std::string &message : host.messages) {
        out << message << '\n';
    }
}

TEST_F(UndoSteps, AFullDiskWhileJournalingStopsTheRunBeforeAnythingUnjournaledIsOverwritten)
{
    fill(8 * FramesPerBlock);
    const Bytes before = readAll(path);
    const std::string report = folder.file("report");
    const std::string copy = folder.file("copy");
    std::filesystem::create_directory(path + ".undo");
    // Three pages: the header's copy and two blocks of two tracks fit, the third block's does not.
    const pid_t child = ::fork();
    if (child == 0) {
        overdubOnASmallDisk(path, 3 * 4096, copy, report);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(report);
    std::string result;
    std::string message;
    std::getline(in, result);
    if (result == "skip") {
        GTEST_SKIP() << "no user and mount namespaces here to make a small file system in";
    }
    std::getline(in, message);
    EXPECT_EQ(result, "0");
    EXPECT_EQ(message.rfind("Cannot write to the recording file " + path + ": the undo journal", 0),
              0U)
        << message;
    EXPECT_NE(message.find("No space left on device. Recording has stopped"), std::string::npos)
        << message;
    const Bytes partly = readAll(path);
    EXPECT_NE(partly, before);
    EXPECT_EQ(Bytes(partly.begin() + SamplesStart + 2 * BlockBytes, partly.end()),
              Bytes(before.begin() + SamplesStart + 2 * BlockBytes, before.end()));

    std::filesystem::remove_all(path + ".undo");
    std::filesystem::rename(copy, path + ".undo");
    UndoJournal(path).recover();
    ASSERT_TRUE(undo()) << lastError;
    EXPECT_EQ(readAll(path), before);
}

} // namespace
