// Undo across a killed program and the writer's lock, with the real tamrix-cli on the virtual
// card: a take cut off by kill -9 leaves a recording that opens and an undo step that gives the
// recording before the take back byte for byte; a second writer is refused while a take goes on,
// even when the recording's name was given to another file meanwhile; a journal is kept for every
// name a recording can have, and a new recording does not inherit a removed one's.

#include "CliTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

namespace clitest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int Rate = 44100;

std::vector<int16_t> noise(size_t samples)
{
    std::mt19937 random(7);
    std::vector<int16_t> s(samples);
    for (int16_t &v : s) {
        v = int16_t(random());
    }
    return s;
}

// Sleeps until the journal's first step has grown to `bytes`, or the deadline passes.
bool stepReaches(const std::string &file, uintmax_t bytes)
{
    const std::string step = file + ".undo/000001.undo";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::error_code error;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(step, error) && fs::file_size(step, error) >= bytes) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

struct KillCase
{
    const char *name;
    std::vector<std::string> command; // FILE is put after the first word
    uintmax_t journalBytes; // the moment: the step has journaled this much
};

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << c.name;
}

class KilledTake : public CliTest, public testing::WithParamInterface<KillCase>
{
};

TEST_P(KilledTake, OpensHoldsItsBlocksAndUndoesToTheRecordingBefore)
{
    const KillCase &c = GetParam();
    // Ten seconds of two tracks: longer than any moment below.
    const std::string file = makeRecording("take.ovw", 2, Rate, noise(2 * 10 * Rate));
    ok({"set", file, "--track", "1", "--record", "off", "--track", "2", "--record", "on"});
    const std::vector<uint8_t> before = readBytes(file);
    writeBytes(file + ".before", before);
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
    std::vector<std::string> args = c.command;
    args.insert(args.begin() + 1, file);

    const auto take = cli.start(args);
    ASSERT_TRUE(stepReaches(file, c.journalBytes));
    take->sendSignal(SIGKILL);
    EXPECT_EQ(take->wait(20s).signal, SIGKILL);

    // At the first block the kill may land between the journal's copy and the write it covers.
    const std::vector<uint8_t> killed = readBytes(file);
    EXPECT_EQ((killed.size() - SampleRegionOffset) % 4, 0U) << "whole frames only";
    // What the take wrote is one run of frames from the start, as whole blocks leave it: no
    // stray or torn write anywhere else. Now and then a sample of the tone equals the noise it
    // replaced, so the run ends where a stretch of unchanged frames begins, not at one of those.
    const std::vector<int16_t> frames = readFrames(file);
    const std::vector<int16_t> old = readFrames(file + ".before");
    constexpr size_t UnchangedStretch = 64;
    size_t changed = 0;
    for (size_t f = 0, same = 0; f < frames.size() / 2 && same < UnchangedStretch; ++f) {
        const bool kept = frames[2 * f] == old[2 * f] && frames[2 * f + 1] == old[2 * f + 1];
        same = kept ? same + 1 : 0;
        changed = kept ? changed : f + 1;
    }
    EXPECT_TRUE(std::equal(frames.begin() + std::ptrdiff_t(2 * changed), frames.end(),
                           old.begin() + std::ptrdiff_t(2 * changed)));
    EXPECT_EQ(cli.run({"info", file}).exitCode, 0);
    const std::string history = ok({"history", file});
    EXPECT_NE(
        history.find(c.command[0] == "record" ? "recording of track 2" : "overdub of track 2"),
        std::string::npos)
        << history;

    const Result undone = cli.run({"undo", file});
    EXPECT_EQ(undone.exitCode, 0) << undone.err;
    EXPECT_NE(undone.out.find("was cut off"), std::string::npos) << undone.out;
    EXPECT_EQ(readBytes(file), before);
    ok({"redo", file});
    EXPECT_EQ(readBytes(file), killed);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledTake,
    testing::Values(KillCase {"RecordAtItsFirstBlock", {"record", "--seconds", "30"}, 1500},
                    KillCase {"RecordInTheMiddle", {"record", "--seconds", "30"}, 200000},
                    KillCase {"OverdubAtItsFirstBlock", {"overdub"}, 1500},
                    KillCase {"OverdubInTheMiddle", {"overdub"}, 100000}),
    [](const testing::TestParamInfo<KillCase> &info) { return info.param.name; });

TEST_F(CliTest, ASecondWriterIsRefusedAndTheFirstTakeStaysWhole)
{
    const std::string file = makeRecording("take.ovw", 2, Rate, noise(2 * 4 * Rate));
    const std::vector<uint8_t> before = readBytes(file);
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
    const auto take = cli.start({"record", file, "--seconds", "30"});
    ASSERT_TRUE(stepReaches(file, 50000));

    for (const std::vector<std::string> &second :
         {std::vector<std::string> {"set", file, "--track", "1", "--volume", "10"},
          {"overdub", file},
          {"record", file, "--seconds", "1"},
          {"undo", file}}) {
        const Result refused = cli.run(second);
        EXPECT_EQ(refused.exitCode, 2) << second[0];
        EXPECT_NE(refused.err.find(file + " is open for writing in tamrix-cli (process "),
                  std::string::npos)
            << refused.err;
    }
    // Readers are not held up.
    EXPECT_EQ(cli.run({"info", file}).exitCode, 0);
    EXPECT_EQ(cli.run({"mixdown", file, cli.path("out.pcm")}).exitCode, 0);

    take->interrupt();
    const Result ended = take->wait(20s);
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    const std::vector<uint8_t> after = readBytes(file);
    // The refused set left track 1's volume (at byte 584) alone.
    EXPECT_TRUE(std::equal(after.begin() + 584, after.begin() + 588, before.begin() + 584));
    ok({"undo", file});
    EXPECT_EQ(readBytes(file), before);
    ok({"redo", file});
    EXPECT_EQ(readBytes(file), after);
}

struct NameTaken
{
    const char *name;
    // What is done to the recording during the take, and the writer that must then be refused.
    std::function<void(const std::string &file, Cli &cli)> meanwhile;
    std::vector<std::string> second; // FILE is put after the first word
};

void PrintTo(const NameTaken &c, std::ostream *os)
{
    *os << c.name;
}

class NameDuringATake : public CliTest, public testing::WithParamInterface<NameTaken>
{
};

TEST_P(NameDuringATake, StaysLockedUntilTheTakeEnds)
{
    const NameTaken &c = GetParam();
    const std::string file = makeRecording("take.ovw", 2, Rate, noise(2 * 4 * Rate));
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
    const auto take = cli.start({"record", file, "--seconds", "30"});
    ASSERT_TRUE(stepReaches(file, 50000));
    c.meanwhile(file, cli);

    std::vector<std::string> second = c.second;
    second.insert(second.begin() + 1, file);
    const Result refused = cli.run(second);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find(file + " is open for writing in tamrix-cli (process "),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out.find("cut off"), std::string::npos) << refused.out;

    take->interrupt();
    EXPECT_NE(take->wait(20s).exitCode, -1) << "the take ends by itself";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, NameDuringATake,
    testing::Values(NameTaken {"AnotherFileRenamedOverIt",
                               [](const std::string &file, Cli &cli) {
                                   const std::string other = cli.path("other.ovw");
                                   cli.run({"create", other, "--tracks", "2", "--rate", "44100"});
                                   fs::rename(other, file);
                               },
                               {"undo"}},
                    NameTaken {"ItsFileRemoved",
                               [](const std::string &file, Cli &) { fs::remove(file); },
                               {"create", "--tracks", "1", "--rate", "22050"}}),
    [](const testing::TestParamInfo<NameTaken> &info) { return info.param.name; });

// 250 bytes is the longest name whose journal fits the file system's limit beside it; past it the
// journal takes a shortened name.
class LongName : public CliTest, public testing::WithParamInterface<size_t>
{
};

TEST_P(LongName, IsRecordedIntoAndUndone)
{
    const std::string name = std::string(GetParam() - 4, 'n') + ".ovw";
    const std::string file = makeRecording(name, 1, 22050);
    const std::vector<uint8_t> before = readBytes(file);
    ok({"set", file, "--track", "1", "--record", "on"});
    const std::vector<uint8_t> set = readBytes(file);
    cli.setEnv("TAMRIX_VIRTUAL_SPEED", "4");
    EXPECT_EQ(ok({"record", file, "--seconds", "1"}), "Recording Stopped\n");
    EXPECT_GT(readBytes(file).size(), before.size());
    ok({"undo", file});
    EXPECT_EQ(readBytes(file), set);
    std::error_code tooLong;
    EXPECT_EQ(fs::exists(file + ".undo", tooLong), GetParam() <= 250);
}

INSTANTIATE_TEST_SUITE_P(Bytes, LongName, testing::Values(250, 251, 255));

TEST_F(CliTest, ANewRecordingDoesNotTakeOverTheJournalOfARemovedOne)
{
    const std::string file = makeRecording("song.ovw", 1, 22050);
    ok({"set", file, "--track", "1", "--record", "on"});
    cli.setEnv("TAMRIX_VIRTUAL_SPEED", "4");
    ok({"record", file, "--seconds", "1"});
    ASSERT_NE(ok({"history", file}).find("recording of track 1"), std::string::npos);
    fs::remove(file);

    makeRecording("song.ovw", 1, 22050);
    EXPECT_EQ(ok({"history", file}), "Nothing to undo or redo in " + file + ".\n");
    EXPECT_FALSE(fs::exists(file + ".undo"));
}

// The take that filled the disk, under a file-size limit its undo stays inside and its redo does
// not: the redo is refused before it writes, as often as it is tried, and done once there is
// room; the undo is refused with the way to go ahead named, and goes ahead that way.
TEST_F(CliTest, WithoutRoomARedoLosesNothingAndAnUndoNamesTheWayToGoAheadWithoutTheRedo)
{
    const std::string file = makeRecording("take.ovw", 2, Rate, noise(2 * Rate / 4));
    ok({"set", file, "--track", "1", "--record", "off", "--track", "2", "--record", "on"});
    const std::vector<uint8_t> before = readBytes(file);
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
    cli.setEnv("TAMRIX_VIRTUAL_SPEED", "4");
    ok({"record", file, "--start", "0.2", "--seconds", "1"});
    const std::vector<uint8_t> after = readBytes(file);
    ok({"undo", file});
    constexpr int Blocks = 200; // 100 KiB: past the first quarter second, short of the take

    cli.setFileSizeLimit(Blocks);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const Result refused = cli.run({"redo", file});
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        EXPECT_NE(refused.err.find("There is no room to redo the recording of track 2: "),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("Nothing was changed."), std::string::npos) << refused.err;
        EXPECT_EQ(readBytes(file), before);
    }
    cli.setFileSizeLimit(std::nullopt);
    EXPECT_NE(ok({"history", file}).find("redo"), std::string::npos);
    ok({"redo", file});
    EXPECT_EQ(readBytes(file), after);

    cli.setFileSizeLimit(Blocks);
    const Result refused = cli.run({"undo", file});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("no room to undo the recording of track 2 and keep the way back"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("'tamrix-cli undo --keep-redo off " + file
                               + "' undoes it without the possibility to redo."),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(readBytes(file), after);
    EXPECT_EQ(ok({"undo", file, "--keep-redo", "off"}),
              "Undone: recording of track 2 (it cannot be redone)\n");
    EXPECT_EQ(readBytes(file), before);
    cli.setFileSizeLimit(std::nullopt);
    EXPECT_NE(cli.run({"redo", file}).err.find("There is nothing to redo"), std::string::npos);
}

} // namespace
} // namespace clitest
