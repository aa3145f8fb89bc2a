// Undo and redo of the steps that overwrite a recording, on the virtual card: each gives the file
// back byte for byte; a damaged journal is never applied; the disk budget drops the oldest steps;
// a journal that cannot be written stops the run before anything unjournaled is overwritten.

#include "RecordTestSupport.h"
#include "SoundFileSupport.h"

#include "engine/runs/ImportRun.h"
#include "engine/undo/JournalStep.h"
#include "engine/undo/UndoJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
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
                engine.runState().userStop();
            }
        };
        engine.runState().goAhead(RunKind::Recording);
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
        engine.runState().goAhead(RunKind::Overdub);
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
// recording exactly as it was. A name that leaves the journal's folder room to fit the file
// system's limit but not the longer name it is set aside under is set aside all the same.
TEST_F(UndoSteps, ADamagedJournalIsReportedAndSetAsideAndTheRecordingIsUntouched)
{
    for (const size_t nameBytes : {size_t {8}, size_t {231}, size_t {240}, size_t {250}}) {
        SCOPED_TRACE(nameBytes);
        path = folder.file(std::string(nameBytes - 4, 'n') + ".ovw");
        fill(4 * FramesPerBlock);
        overdub({3, 6});
        const Bytes after = readAll(path);
        const std::string image = UndoJournal(path).pathOf(1, "undo");
        Bytes journal = readAll(image);
        journal[journal.size() / 2] ^= 0x40;
        writeAll(image, journal);

        EXPECT_FALSE(undo());
        EXPECT_NE(lastError.find("is damaged"), std::string::npos) << lastError;
        EXPECT_NE(lastError.find("set aside as"), std::string::npos) << lastError;
        EXPECT_EQ(readAll(path), after);
        EXPECT_FALSE(std::filesystem::exists(UndoJournal::folderOf(path)));
        EXPECT_TRUE(UndoJournal(path).steps().empty());
    }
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

// A disk without room for what an undo or redo needs: free space as the file system would tell it
// (none), or a file-size limit (ulimit -f) of 64 KiB, which the recording's first block stays
// inside and the take below reaches past.
struct RoomCase
{
    const char *name;
    bool noFreeSpace;
    rlim_t fileSizeLimit; // 0: none
    const char *reason;
};

void PrintTo(const RoomCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr RoomCase roomCases[] = {
    {"NoFreeSpace", true, 0, ", where 0.0 MiB is free."},
    {"AFileSizeLimit", false, 64 << 10, "file-size limit of 0.1 MiB (ulimit -f)"},
};

// One block of sound and a take of twelve buffers from just before its end: the take is most of
// what the recording holds, as a take that filled the disk would be.
class FillingTake : public UndoSteps
{
public:
    void SetUp() override
    {
        UndoSteps::SetUp();
        fill(FramesPerBlock);
        before = readAll(path);
        record({2}, 12, FramesPerBlock - 10);
        after = readAll(path);
    }

    // The files of the steps, without the journal's identity.
    std::vector<std::string> journalFiles() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(path + ".undo")) {
            if (entry.path().filename() != "identity") {
                names.push_back(entry.path().filename().string());
            }
        }
        std::ranges::sort(names);
        return names;
    }

    // The recording and its journal as a redo of the take leaves them when it is killed after
    // keeping its way back and lengthening the recording, before it writes a byte of the take.
    void killRedo()
    {
        const UndoJournal journal(path);
        const int number = journal.nextRedo().value_or(UndoStep {}).number;
        const Bytes image = readAll(journal.pathOf(number, "redo"));
        ASSERT_TRUE(redo()) << lastError;
        std::filesystem::rename(journal.pathOf(number, "undo"), journal.pathOf(number, "toundo"));
        writeAll(journal.pathOf(number, "redo"), image);
        Bytes lengthened = before;
        lengthened.resize(after.size());
        writeAll(path, lengthened);
    }

    Bytes before;
    Bytes after;
};

class WithoutRoom : public FillingTake, public testing::WithParamInterface<RoomCase>
{
public:
    // The journal as the disk of the row leaves it.
    UndoJournal journal() const
    {
        UndoJournal journal(path);
        if (GetParam().noFreeSpace) {
            journal.setFreeSpaceProbe([](const std::string &) { return int64_t {0}; });
        }
        return journal;
    }
    std::unique_ptr<FileSizeLimit> limit() const
    {
        const rlim_t bytes = GetParam().fileSizeLimit;
        return bytes != 0 ? std::make_unique<FileSizeLimit>(bytes) : nullptr;
    }
};

// The take that filled the disk is undone: the recording only gets shorter, and only the image
// that would redo the take wants room. That alone is said, and with the user's leave the undo
// goes ahead without it.
TEST_P(WithoutRoom, AnUndoWithNoRoomToRedoGoesAheadOnlyWithoutTheRedo)
{
    {
        const auto held = limit();
        UndoJournal journal = this->journal();
        std::string error;
        bool noRoomForRedo = false;
        EXPECT_FALSE(journal.undo(error, &noRoomForRedo));
        EXPECT_TRUE(noRoomForRedo);
        EXPECT_EQ(error.rfind("There is no room to undo the recording of track 2 and keep the way "
                              "back (redo)",
                              0),
                  0U)
            << error;
        EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
        EXPECT_NE(error.find("Nothing was changed."), std::string::npos) << error;
        EXPECT_EQ(readAll(path), after);
        EXPECT_EQ(journalFiles(), std::vector<std::string> {"000001.undo"});

        ASSERT_TRUE(journal.undoWithoutRedo(error)) << error;
    }
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(journalFiles().empty());
    EXPECT_FALSE(redo());
}

// A redo checks its room before it writes: refused, as often as it is tried, with the recording
// and the journal as they were, and done byte for byte once there is room.
TEST_P(WithoutRoom, ARedoWithoutRoomIsRefusedBeforeItWritesAndLosesNothing)
{
    ASSERT_TRUE(undo()) << lastError;
    const std::vector<std::string> kept = journalFiles();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const auto held = limit();
        UndoJournal journal = this->journal();
        std::string error;
        EXPECT_FALSE(journal.redo(error));
        EXPECT_EQ(error.rfind("There is no room to redo the recording of track 2: ", 0), 0U)
            << error;
        EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
        EXPECT_NE(error.find("Nothing was changed."), std::string::npos) << error;
        EXPECT_EQ(readAll(path), before);
        EXPECT_TRUE(journal.recover().empty());
        EXPECT_EQ(journalFiles(), kept);
    }
    ASSERT_TRUE(redo()) << lastError;
    EXPECT_EQ(readAll(path), after);
}

INSTANTIATE_TEST_SUITE_P(Disks, WithoutRoom, testing::ValuesIn(roomCases),
                         [](const testing::TestParamInfo<RoomCase> &info) {
                             return info.param.name;
                         });

// An import far past the end leaves a hole: undo and redo need room only for its sound, not for
// the length of the hole.
TEST_F(UndoSteps, AHoleInTheTailTakesNoRoomToUndoOrRedo)
{
    fill(FramesPerBlock);
    const Bytes before = readAll(path);
    import(3, 200 * FramesPerBlock, FramesPerBlock);
    const Bytes after = readAll(path);
    ASSERT_GT(after.size(), size_t {3} << 20);
    UndoJournal journal(path);
    journal.setFreeSpaceProbe([](const std::string &) { return int64_t {256} << 10; });
    std::string error;
    ASSERT_TRUE(journal.undo(error)) << error;
    EXPECT_EQ(readAll(path), before);
    ASSERT_TRUE(journal.redo(error)) << error;
    EXPECT_EQ(readAll(path), after);
}

// A redo killed half-way is finished on the next open where there is room, else taken back to
// the recording before it, which needs less; where neither can be done the journal waits as it
// is, refusing every new step, until there is room. It is never set aside.
TEST_F(FillingTake, ARedoCutOffIsFinishedOrTakenBackAndItsJournalIsKept)
{
    struct Case
    {
        const char *name;
        rlim_t limit; // 0: none
        const char *note;
        bool waits; // until there is room
        bool finished; // in the end; else taken back to the recording before the redo
    };
    const Case cases[] = {
        {"room for it", 0,
         "The redo of the recording of track 2 was cut off and has now been "
         "finished.",
         false, true},
        {"room to take it back", 64 << 10,
         "could not be finished (the recording would reach past this program's file-size limit",
         false, false},
        {"room for neither", 2000, "cannot be finished now", true, true},
    };
    const std::string damaged = std::filesystem::path(path).filename().string() + ".undo.damaged";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(undo()) << lastError;
        killRedo();
        const Bytes killed = readAll(path);
        std::vector<std::string> notes;
        {
            const auto held = c.limit != 0 ? std::make_unique<FileSizeLimit>(c.limit) : nullptr;
            notes = UndoJournal(path).recover();
            if (c.waits) {
                EXPECT_EQ(readAll(path), killed);
                EXPECT_FALSE(undo());
                EXPECT_NE(lastError.find("Nothing else was done."), std::string::npos) << lastError;
                std::string error;
                const int fd = ::open(path.c_str(), O_RDWR);
                EXPECT_EQ(JournalStep::begin(path, fd, StepKind::Overdub, 1, error), nullptr);
                ::close(fd);
                EXPECT_NE(error.find("could not be finished for lack of room"), std::string::npos)
                    << error;
            }
        }
        ASSERT_EQ(notes.size(), 1U);
        EXPECT_NE(notes.front().find(c.note), std::string::npos) << notes.front();
        if (c.waits) {
            notes = UndoJournal(path).recover();
            ASSERT_EQ(notes.size(), 1U);
            EXPECT_NE(notes.front().find("has now been finished"), std::string::npos)
                << notes.front();
        }
        EXPECT_EQ(readAll(path), c.finished ? after : before);
        if (!c.finished) {
            ASSERT_TRUE(redo()) << lastError;
            EXPECT_EQ(readAll(path), after);
        }
        for (const auto &entry :
             std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(damaged));
        }
    }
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
    engine.runState().goAhead(RunKind::Overdub);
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
