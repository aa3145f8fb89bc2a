// Crafted and planted undo journals against the real tamrix-cli: whatever a journal holds, the
// program says what is wrong with it, applies no part of a step it refuses, and changes nothing
// outside the recording and its journal (a neighbour folder with another recording, its journal
// and a plain file is compared before and after, byte for byte).

#include "CliTestSupport.h"

#include "engine/undo/JournalFolder.h"
#include "engine/undo/JournalIdentity.h"
#include "engine/undo/UndoImage.h"
#include "engine/undo/UndoJournal.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <unistd.h>

namespace clitest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int Rate = 44100;

std::vector<int16_t> noise(size_t samples, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int16_t> s(samples);
    for (int16_t &v : s) {
        v = int16_t(random());
    }
    return s;
}

// Every file under a folder by its path inside it: a file's bytes, a link's target.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            found[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            const Bytes bytes = readBytes(entry.path().string());
            found[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return found;
}

std::string journalOf(const std::string &recording)
{
    return UndoJournal::folderOf(recording);
}

ImageScan scanOf(const std::string &image)
{
    PosixFile file = PosixFile::openForReading(image);
    return scanImage(file.fd());
}

ImageEnd stateOf(const std::string &recording)
{
    PosixFile file = PosixFile::openForReading(recording);
    ImageEnd state;
    EXPECT_TRUE(currentState(file.fd(), state));
    return state;
}

struct PlantedRecord
{
    Extent extent;
    Bytes data;
};

// An image made in the recording's journal (it carries that journal's identity), at path, which
// may lie anywhere; without an end when end is null.
void plantImage(const std::string &recording, const std::string &path, ImageInfo info,
                const std::vector<PlantedRecord> &records, const ImageEnd *end)
{
    std::string problem;
    const JournalFolder folder = JournalFolder::open(journalOf(recording), problem);
    JournalIdentity identity;
    // Made as the journal makes its own: with its identity when it has one.
    info.marked = readIdentity(folder, identity, problem);
    info.journal = identity.id;
    ImageWriter writer;
    ASSERT_TRUE(
        writer.create(PosixFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)), info));
    for (const PlantedRecord &r : records) {
        ASSERT_TRUE(writer.add(r.extent, r.data));
    }
    if (end != nullptr) {
        ASSERT_TRUE(writer.finish(*end));
    }
}

// A recording's name under `top` (which ends in "/") in folders made for it, the whole path
// `bytes` bytes long.
std::string deepName(const std::string &top, size_t bytes)
{
    std::string name;
    while (top.size() + name.size() + 200 + 1 + 16 < bytes) {
        name += std::string(200, 'd') + "/";
        fs::create_directory(top + name);
    }
    return name + std::string(bytes - top.size() - name.size() - 4, 'n') + ".ovw";
}

class HostileJournal : public CliTest
{
public:
    using CliTest::cli;
    using CliTest::makeRecording;
    using CliTest::ok;

    void SetUp() override
    {
        cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
        cli.setEnv("TAMRIX_VIRTUAL_SPEED", "8");
        song = makeRecording("song.ovw", 2, Rate, noise(2 * 2 * Rate, 1));
        ok({"record", song, "--start", "0.5", "--seconds", "0.5"});
        fs::create_directory(outside);
        other = makeRecording("outside/other.ovw", 2, Rate, noise(2 * Rate, 2));
        ok({"record", other, "--seconds", "0.5"});
        ok({"undo", other});
        writeBytes(victim, Bytes(5000, 0x5a));
    }

    std::string step(int number, const char *suffix) const
    {
        return UndoJournal(song).pathOf(number, suffix);
    }

    // A step 2 planted beside the real step 1, made for the recording as it is now.
    void plantStep(ImageInfo info, const std::vector<PlantedRecord> &records)
    {
        info.created = 1;
        const ImageEnd now = stateOf(song);
        plantImage(song, step(2, "undo"), info, records, &now);
    }

    // Erase as step 2, its erased recording taken out of the journal for the case to replace.
    void erase()
    {
        const Bytes header = readBytes(song);
        std::string error;
        EXPECT_TRUE(UndoJournal(song).erase(
            [&] {
                writeBytes(song, Bytes(header.begin(), header.begin() + 1354));
                return true;
            },
            int64_t {1} << 30, error))
            << error;
        fs::remove(step(2, "file"));
    }

    // The take's step 1 without its end, as if the take had been killed.
    void cutOffStepOne(const std::string &to)
    {
        Bytes image = readBytes(step(1, "undo"));
        image.resize(image.size() - 25);
        writeBytes(to, image);
    }

    std::string song;
    fs::path outside = cli.dir() / "outside";
    std::string other;
    std::string victim = (outside / "victim.bin").string();
};

struct HostileCase
{
    const char *name;
    // Plants the journal; returns the recording the command works on.
    std::function<std::string(HostileJournal &)> plant;
    std::vector<std::string> command; // the recording goes after the first word
    int exitCode;
    const char *says;
    bool recordingKept; // the command leaves the recording as it was
    std::vector<std::string> then = {}; // run next, then the outside is compared
    const char *neverSays = nullptr;
};

void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.name;
}

class EachHostileJournal : public HostileJournal, public testing::WithParamInterface<HostileCase>
{
};

TEST_P(EachHostileJournal, IsRefusedWithItsReasonAndNothingOutsideChanges)
{
    const HostileCase &c = GetParam();
    const std::string target = c.plant(*this);
    if (target.empty()) {
        GTEST_SKIP() << "the case cannot be planted here";
    }
    const Bytes before = readBytes(target);
    const auto outsideBefore = snapshot(outside);
    // Whatever a crafted journal declares, nothing grows past these.
    cli.setFileSizeLimit(64 << 11);
    cli.setMemoryLimit(2 << 20);
    std::vector<std::string> args = c.command;
    args.insert(args.begin() + 1, target);

    const Result result = cli.run(args);
    const std::string said = result.out + result.err;
    EXPECT_EQ(result.exitCode, c.exitCode) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (c.neverSays != nullptr) {
        EXPECT_EQ(said.find(c.neverSays), std::string::npos) << said;
    }
    if (c.recordingKept) {
        EXPECT_EQ(readBytes(target), before);
    }
    if (!c.then.empty()) {
        std::vector<std::string> next = c.then;
        next.insert(next.begin() + 1, target);
        const Result after = cli.run(next);
        EXPECT_EQ(after.exitCode, 0) << after.err;
    }
    EXPECT_EQ(snapshot(outside), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, EachHostileJournal,
    testing::Values(
        // The step being written when the program died, its last record declaring 2^63 - 41
        // bytes: set aside, nothing allocated for it.
        HostileCase {"ARecordOfAHugeLength",
                     [](HostileJournal &t) {
                         const ImageScan scan = scanOf(t.step(1, "undo"));
                         const int64_t head = scan.records.back().dataAt - 29;
                         Bytes image = readBytes(t.step(1, "undo"));
                         image.resize(size_t(head + 29));
                         const uint64_t huge = (uint64_t {1} << 63) - 41;
                         for (int i = 0; i < 8; ++i) {
                             image[size_t(head + 21 + i)] = uint8_t(huge >> (8 * i));
                         }
                         writeBytes(t.step(1, "undo"), image);
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "is damaged",
                     true},
        HostileCase {"AStepThatIsALinkToAnImageOutside",
                     [](HostileJournal &t) {
                         const std::string image = (t.outside / "step.img").string();
                         t.cutOffStepOne(image);
                         fs::remove(t.step(1, "undo"));
                         fs::create_symlink(image, t.step(1, "undo"));
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "it is a link to another place",
                     true},
        HostileCase {"AnErasedRecordingThatIsALinkToAnotherRecording",
                     [](HostileJournal &t) {
                         t.erase();
                         fs::create_symlink(t.other, t.step(2, "file"));
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "it is a link to another place",
                     true,
                     {"record", "--seconds", "0.5"}},
        HostileCase {"AnErasedRecordingThatIsAnotherNameOfAnotherRecording",
                     [](HostileJournal &t) {
                         t.erase();
                         fs::create_hard_link(t.other, t.step(2, "file"));
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "it has other names",
                     true,
                     {"record", "--seconds", "0.5"}},
        HostileCase {"AJournalFolderThatIsALinkToAnotherRecordingsJournal",
                     [](HostileJournal &t) {
                         fs::remove_all(journalOf(t.song));
                         fs::create_directory_symlink(journalOf(t.other), journalOf(t.song));
                         return t.song;
                     },
                     {"record", "--seconds", "0.5"},
                     0,
                     "it is a link to another place",
                     false},
        HostileCase {"AStepOwnedByAnotherUser",
                     [](HostileJournal &t) {
                         const bool given = ::chown(t.step(1, "undo").c_str(), 65534, 65534) == 0;
                         return given && ::geteuid() != 65534 ? t.song : std::string();
                     },
                     {"undo"},
                     2,
                     "it belongs to another user",
                     true},
        // Records at byte 2^62 and at the first frame: the one inside must not go in alone.
        HostileCase {"RecordsFarPastTheEndBesideOneInside",
                     [](HostileJournal &t) {
                         t.plantStep({StepKind::Overdub, 1, 0, stateOf(t.song).length},
                                     {{{int64_t {1} << 62, 1, 16, 0}, Bytes(16, 0xaa)},
                                      {{3000, 1, 16, 0}, Bytes(16, 0xaa)}});
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "is damaged",
                     true},
        HostileCase {"ALengthOfNothing",
                     [](HostileJournal &t) {
                         t.plantStep({StepKind::Record, 1, 0, 0}, {});
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "shorter than its header",
                     true},
        HostileCase {"ALengthOfATebibyte",
                     [](HostileJournal &t) {
                         t.plantStep({StepKind::Record, 1, 0, int64_t {1} << 40}, {});
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "a kind or a length no step has",
                     true},
        HostileCase {"ALongerLengthWithoutTheSoundForIt",
                     [](HostileJournal &t) {
                         // A hole as long as an import's gap may be, and a little more.
                         t.plantStep(
                             {StepKind::Record, 1, 0, stateOf(t.song).length + MaxHoleBytes + 2},
                             {});
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "without the sound to fill it",
                     true},
        HostileCase {"AStrideOfFourGibibytes",
                     [](HostileJournal &t) {
                         t.plantStep({StepKind::Overdub, 1, 0, stateOf(t.song).length},
                                     {{{3000, 1, 0xfffffffe, 1}, Bytes(2, 0xaa)}});
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "is damaged",
                     true},
        // An undo under way, left by no undo: a link to a well-made image outside, or an image
        // of lengths that are not the step's.
        HostileCase {"APlantedUndoUnderWayThatIsALink",
                     [](HostileJournal &t) {
                         const ImageScan one = scanOf(t.step(1, "undo"));
                         const ImageEnd end {one.info.length, stateOf(t.song).date};
                         std::vector<PlantedRecord> records;
                         for (const ImageScan::Record &r : one.records) {
                             records.push_back({r.extent, Bytes(size_t(r.extent.dataBytes()))});
                         }
                         const std::string image = (t.outside / "planted.img").string();
                         plantImage(t.song, image,
                                    {one.info.kind, one.info.tracks, 1, stateOf(t.song).length},
                                    records, &end);
                         fs::create_symlink(image, t.step(1, "toredo"));
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "it is a link to another place",
                     true},
        HostileCase {"APlantedUndoUnderWayOfOtherLengths",
                     [](HostileJournal &t) {
                         const ImageScan one = scanOf(t.step(1, "undo"));
                         const ImageEnd end {one.info.length + 2, stateOf(t.song).date};
                         plantImage(t.song, t.step(1, "toredo"),
                                    {one.info.kind, one.info.tracks, 1, stateOf(t.song).length}, {},
                                    &end);
                         return t.song;
                     },
                     {"undo"},
                     2,
                     "does not belong to it",
                     true},
        // Two recordings of one length and creation date: b.ovw is song.ovw before its take,
        // with other sound, and is given song.ovw's journal.
        HostileCase {"AnotherRecordingsJournal",
                     [](HostileJournal &t) {
                         const std::string b = t.cli.path("b.ovw");
                         fs::copy_file(t.song, b);
                         writeFrames(b, noise(2 * 2 * Rate, 3));
                         fs::copy(journalOf(t.song), journalOf(b));
                         return b;
                     },
                     {"undo"},
                     2,
                     "it was kept for another file",
                     true},
        // Too long a path for the set-aside folder, though the journal and its files fit the
        // system's limit on paths: the journal stays, and the message says so.
        HostileCase {"ADamagedJournalThatCannotBeSetAside",
                     [](HostileJournal &t) {
                         const std::string file = t.makeRecording(
                             deepName(t.cli.path(""), 4078 - 5), 2, Rate, noise(2 * Rate, 4));
                         t.ok({"record", file, "--seconds", "0.5"});
                         const std::string image = UndoJournal(file).pathOf(1, "undo");
                         Bytes bytes = readBytes(image);
                         bytes[100] ^= 0x40;
                         writeBytes(image, bytes);
                         return file;
                     },
                     {"undo"},
                     2,
                     "so its steps stay where they are",
                     true,
                     {},
                     "starts afresh"}),
    [](const testing::TestParamInfo<HostileCase> &info) { return info.param.name; });

// Planted as step 999999, a copy of step 1 leaves no number above it: the steps are numbered
// again, and the takes after it are kept and undone like any other.
TEST_F(HostileJournal, AStepNumberedAtTheLastNumberIsFollowedByStepsThatUndo)
{
    fs::copy_file(step(1, "undo"), step(999999, "undo"));
    const Bytes planted = readBytes(song);
    ok({"record", song, "--start", "1", "--seconds", "0.5"});
    const Bytes first = readBytes(song);
    ok({"record", song, "--start", "0.2", "--seconds", "0.5"});

    const std::string history = ok({"history", song});
    EXPECT_NE(history.find("   4  undo"), std::string::npos) << history;
    ok({"undo", song});
    EXPECT_EQ(readBytes(song), first);
    ok({"undo", song});
    EXPECT_EQ(readBytes(song), planted);
}

} // namespace
} // namespace clitest
