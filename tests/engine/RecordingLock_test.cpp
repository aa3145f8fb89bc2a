// The writer's lock on a recording: a second writer is refused, whether it comes by the same
// name, a link, a hard link or a file renamed into the recording's place, and is told who holds
// it; what a killed writer left behind does not stand in the way, and a lock let go leaves the
// folder as it was.

#include "engine/format/RecordingLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What the second writer should meet. Held and Unlockable both come back from take as a null lock,
// so only the wording of the refusal tells them apart.
enum class Second {
    Taken,
    Held, // refused, naming this process as the holder
    Unlockable, // refused: the lock cannot be taken at all
};

// One case runs in a fixed order: first locks, meanwhile changes the folder, second tries. A
// meanwhile given as {} is an empty function and is skipped; with no first writer it only prepares
// the folder.
struct LockCase
{
    const char *name;
    // The name the first writer locks; nullptr for no first writer.
    const char *first;
    // What happens in the folder while the first writer holds its lock.
    std::function<void(const fs::path &folder)> meanwhile;
    const char *second;
    Second expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const LockCase &c, std::ostream *out)
{
    *out << c.name;
}

void writeText(const fs::path &path, const std::string &text)
{
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

// A set makes two listings comparable whatever order the directory gives its entries in. Dot files
// are listed too, so a lock file left behind would show.
std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class RecordingLockTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tamrix-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        writeText(folder / "song.ovw", "the recording");
        writeText(folder / "other.ovw", "another recording");
        // The target is relative and resolves against the link's own folder, so link.ovw leads to
        // the song.ovw beside it.
        fs::create_symlink("song.ovw", folder / "link.ovw");
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string at(const char *name) const { return (folder / name).string(); }

    fs::path folder;
};

class SecondWriter : public RecordingLockTest, public testing::WithParamInterface<LockCase>
{
};

TEST_P(SecondWriter, IsRefusedWhereItWouldMeetTheFirst)
{
    const LockCase &c = GetParam();
    std::string refusal;
    // Declared at test scope so that the first lock is still held while the second is tried.
    std::unique_ptr<RecordingLock> first;
    if (c.first != nullptr) {
        first = RecordingLock::take(at(c.first), refusal);
        ASSERT_TRUE(first) << refusal;
    }
    if (c.meanwhile) {
        c.meanwhile(folder);
    }
    refusal.clear();
    const std::unique_ptr<RecordingLock> second = RecordingLock::take(at(c.second), refusal);
    switch (c.expected) {
    case Second::Taken:
        EXPECT_TRUE(second) << refusal;
        break;
    case Second::Held:
        EXPECT_FALSE(second);
        // rfind from position 0 can match only at the start, so this is a prefix test. The refusal
        // must give the path as the second writer spelled it: link.ovw, say, even when the first
        // locked song.ovw.
        EXPECT_EQ(refusal.rfind(at(c.second) + " is open for writing in ", 0), 0U) << refusal;
        // Both writers live in this process, so the lock must also conflict within one process.
        // The closing parenthesis keeps process 42 from matching 421.
        EXPECT_NE(refusal.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos)
            << refusal;
        break;
    case Second::Unlockable:
        EXPECT_FALSE(second);
        EXPECT_EQ(refusal.rfind("Cannot take the writer's lock on " + at(c.second), 0), 0U)
            << refusal;
        break;
    }
}

// Afterwards the name song.ovw stands for a different file, so a lock known only by the file's
// identity would miss the second writer. The hard link case is the reverse: same file, another
// name.
void renameOtherOverSong(const fs::path &folder)
{
    fs::rename(folder / "other.ovw", folder / "song.ovw");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondWriter,
    testing::Values(
        LockCase {"TheSameName", "song.ovw", {}, "song.ovw", Second::Held},
        LockCase {"AnotherRecording", "song.ovw", {}, "other.ovw", Second::Taken},
        LockCase {"ALinkToIt", "song.ovw", {}, "link.ovw", Second::Held},
        LockCase {"ItsFileByTheLink", "link.ovw", {}, "song.ovw", Second::Held},
        LockCase {"AHardLink", "song.ovw",
                  [](const fs::path &f) { fs::create_hard_link(f / "song.ovw", f / "hard.ovw"); },
                  "hard.ovw", Second::Held},
        LockCase {"AFileRenamedOverIt", "song.ovw", renameOtherOverSong, "song.ovw", Second::Held},
        LockCase {"AFileRenamedOverWhatItsLinkLeadsTo", "link.ovw", renameOtherOverSong, "song.ovw",
                  Second::Held},
        LockCase {"ItsLinkChangedToLeadElsewhere", "link.ovw",
                  [](const fs::path &f) {
                      // Removes the link itself, not song.ovw, and frees the name, since
                      // create_symlink fails on an existing one. The link then leads to a file
                      // nobody locked, so the refusal has to come from the name link.ovw.
                      fs::remove(f / "link.ovw");
                      fs::create_symlink("other.ovw", f / "link.ovw");
                  },
                  "link.ovw", Second::Held},
        LockCase {"ANameWithNoFileYet", "new.ovw", {}, "new.ovw", Second::Held},
        LockCase {"ALockFileLeftByAKilledWriter", nullptr,
                  [](const fs::path &f) { writeText(f / ".song.ovw.lock", ""); }, "song.ovw",
                  Second::Taken},
        LockCase {"ALinkPlantedAsTheLockFile", nullptr,
                  [](const fs::path &f) { fs::create_symlink("other.ovw", f / ".song.ovw.lock"); },
                  "song.ovw", Second::Unlockable}),
    [](const testing::TestParamInfo<LockCase> &info) { return info.param.name; });

TEST_F(RecordingLockTest, ALockLetGoLeavesTheFolderAsItWasAndCanBeTakenAgain)
{
    const std::set<std::string> before = namesIn(folder);
    std::string refusal;
    for (const char *name : {"song.ovw", "link.ovw", "new.ovw"}) {
        auto lock = RecordingLock::take(at(name), refusal);
        ASSERT_TRUE(lock) << refusal;
        // Destroying the lock releases it, which has to happen before the folder is compared.
        lock.reset();
        EXPECT_EQ(namesIn(folder), before) << name;
        // This second lock is a temporary, gone by the end of the check, so the next name and the
        // final comparison find the folder without it.
        EXPECT_TRUE(RecordingLock::take(at(name), refusal)) << refusal;
    }
    EXPECT_EQ(namesIn(folder), before);
}

TEST_F(RecordingLockTest, FollowsTheFileMadeAtItsName)
{
    std::string refusal;
    const auto lock = RecordingLock::take(at("new.ovw"), refusal);
    ASSERT_TRUE(lock) << refusal;
    writeText(folder / "new.ovw", "made");
    // The lock was taken before the file existed. After follow it also holds for the file itself,
    // which the hard link shows: it shares the file with new.ovw but not the name.
    ASSERT_TRUE(lock->follow());
    fs::create_hard_link(folder / "new.ovw", folder / "hard.ovw");
    EXPECT_FALSE(RecordingLock::take(at("hard.ovw"), refusal));
    EXPECT_TRUE(lock->covers(at("hard.ovw")));
    EXPECT_TRUE(lock->covers(at("new.ovw")));
    EXPECT_FALSE(lock->covers(at("song.ovw")));
}

} // namespace
