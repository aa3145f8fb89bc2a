// tamrix-cli under a file-size limit (ulimit -f): a write past the limit must end the command
// with the reason and leave the files whole, as a full disk does, never let the system's signal
// kill it in the middle of a block.

#include "CliTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>

namespace clitest {
namespace {

constexpr int Rate = 11025;
constexpr int Tracks = 2;
constexpr int ExitFailed = 2; // tamrix-cli's code for a file or run that failed

// Lowers this process's file-size limit while it lives; a tamrix-cli started meanwhile inherits
// it, as it would from `ulimit -f` in its shell. Nothing is written here while the limit holds.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        applied_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool applied() const { return applied_; }

private:
    rlimit saved_ {};
    bool applied_ = false;
};

class CliUnderALimit : public CliTest
{
protected:
    Result runLimited(rlim_t bytes, const std::vector<std::string> &args)
    {
        std::unique_ptr<Process> process;
        {
            const FileSizeLimit limit(bytes);
            EXPECT_TRUE(limit.applied());
            process = cli.start(args);
        }
        return process->wait(std::chrono::seconds(60));
    }

    // Files in the folder that are neither the test's own nor the settings.
    std::vector<std::string> strayFiles(const std::vector<std::string> &known) const
    {
        std::vector<std::string> stray;
        for (const auto &entry : std::filesystem::directory_iterator(cli.dir())) {
            const std::string name = entry.path().filename().string();
            if (name != "config" && !name.starts_with("stdout-") && !name.starts_with("stderr-")
                && std::ranges::count(known, name) == 0) {
                stray.push_back(name);
            }
        }
        return stray;
    }
};

void expectEndedWithTheReason(const Result &result, const std::string &message)
{
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.exitCode, ExitFailed);
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
}

size_t timesNamed(const std::string &text, const std::string &name)
{
    size_t times = 0;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        ++times;
    }
    return times;
}

TEST_F(CliUnderALimit, RecordEndsWithTheReasonAndLeavesWholeFramesBehindAnIntactHeader)
{
    const std::string file = makeRecording("take.ovw", Tracks, Rate);
    ok({"set", file, "--track", "1", "--record", "on"});
    const std::vector<uint8_t> header = readBytes(file);
    cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
    const rlim_t limit = SampleRegionOffset + 20000 + 7; // not on a frame's edge

    const Result result = runLimited(limit, {"record", file, "--seconds", "30"});

    expectEndedWithTheReason(result,
                             "Cannot write to the recording file " + file + ": File too large.");
    const std::vector<uint8_t> after = readBytes(file);
    ASSERT_GT(after.size(), size_t(SampleRegionOffset)) << "the blocks before the limit are kept";
    EXPECT_LE(after.size(), limit);
    EXPECT_EQ((after.size() - SampleRegionOffset) % (Tracks * 2), 0u) << after.size();
    EXPECT_TRUE(std::equal(header.begin(), header.end(), after.begin()));
    ok({"info", file});
    // The take's undo step is kept beside the recording; nothing else is left.
    EXPECT_EQ(strayFiles({"take.ovw", "take.ovw.undo"}), std::vector<std::string>());
}

// Every output type, cut short by the limit, ends the command with the reason; an output that
// was there before is replaced only by a complete file, and a new one is not left half written.
// Some encoders drop the result of their own writes, so only a check of every write catches them.
TEST_F(CliUnderALimit, OutputsCutShortEndWithTheReasonAndLeaveNoPartialFile)
{
    const std::string file
        = makeRecording("take.ovw", Tracks, Rate, noiseFrames(Tracks, 10 * Rate));
    const struct
    {
        const char *output; // in the scratch folder
        const char *exportFormat; // a track of `export` in place of a mixdown
    } cases[] = {
        {"out.pcm", nullptr},       {"out.wav", nullptr},       {"out.flac", nullptr},
        {"out.ogg", nullptr},       {"out.opus", nullptr},      {"out.mp3", nullptr},
        {"take-track1.ogg", "ogg"}, {"take-track1.mp3", "mp3"},
    };
    for (const auto &c : cases) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.output) + (existing ? " over an existing file" : ""));
            const std::string out = cli.path(c.output);
            const std::vector<uint8_t> before(1000, 0x33);
            std::filesystem::remove(out);
            if (existing) {
                writeBytes(out, before);
            }
            const std::vector<std::string> args = c.exportFormat
                ? std::vector<std::string> {"export",       file,      cli.dir(), "--format",
                                            c.exportFormat, "--track", "1"}
                : std::vector<std::string> {"mixdown", file, out};

            const Result result = runLimited(16 * 1024, args);

            expectEndedWithTheReason(result, "File too large");
            EXPECT_EQ(timesNamed(result.err, out), 1U) << result.err;
            if (c.exportFormat) {
                EXPECT_NE(result.err.find("track 1"), std::string::npos) << result.err;
            }
            // A run that failed says so; it was not stopped.
            EXPECT_EQ(result.out, c.exportFormat ? "Export Failed\n" : "Mixing Failed\n");
            EXPECT_EQ(std::filesystem::exists(out), existing);
            if (existing) {
                EXPECT_EQ(readBytes(out), before);
            }
            EXPECT_EQ(strayFiles({"take.ovw", c.output}), std::vector<std::string>());
            std::filesystem::remove(out);
        }
    }
}

// The limit falls in the second of three passes: what the first wrote goes back, with the undo
// journal kept or not, and the journal holds no step of it.
TEST_F(CliUnderALimit, ABounceCutShortLeavesTheRecordingAsItWas)
{
    const std::string file = makeRecording("take.ovw", 4, Rate, noiseFrames(4, 100000));
    const std::vector<uint8_t> before = readBytes(file);
    for (const char *budget : {"2048", "0"}) {
        SCOPED_TRACE(budget);
        const std::filesystem::path settings = cli.dir() / "config" / "Tamrix";
        std::filesystem::create_directories(settings);
        std::ofstream(settings / "Tamrix.conf") << "[Options]\nUndoBudget=" << budget << "\n";

        const Result result
            = runLimited(SampleRegionOffset + 400000,
                         {"bounce", file, "--tracks", "1,2", "--to", "3,4", "--clear"});

        expectEndedWithTheReason(result, "File too large");
        EXPECT_NE(result.err.find("The recording is as it was."), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "Bounce Failed\n");
        EXPECT_EQ(readBytes(file), before);
        EXPECT_EQ(ok({"history", file}).find("bounce"), std::string::npos);
    }
}

TEST_F(CliUnderALimit, CreateEndsWithTheReasonAndLeavesNothingInTheWayOfARetry)
{
    const std::string file = cli.path("new.ovw");
    const std::vector<std::string> create {"create", file, "--tracks", "4", "--rate", "22050"};

    const Result result = runLimited(1000, create); // less than a header

    expectEndedWithTheReason(result, "cannot create " + file + ": File too large");
    EXPECT_FALSE(std::filesystem::exists(file));
    ok(create);
    ok({"info", file});
}

// An import past the end cut off at its first write leaves the recording as it was, and so
// leaves no undo step that would undo nothing.
TEST_F(CliUnderALimit, AnImportCutOffBeforeItChangedAnythingLeavesNoUndoStep)
{
    const std::string file
        = makeRecording("take.ovw", Tracks, Rate, noiseFrames(Tracks, 10 * Rate));
    const std::string sound = cli.path("sound.wav");
    ok({"mixdown", file, sound});
    const std::vector<uint8_t> before = readBytes(file);

    // Room for the sound held before it is written, not for the recording it lengthens.
    const Result result
        = runLimited(before.size() + 4096, {"import", file, sound, "--track", "1", "--at", "10"});

    expectEndedWithTheReason(result, "File too large");
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(ok({"history", file}), "Nothing to undo or redo in " + file + ".\n");
}

// An import that would start more than a day in is refused before anything is written; the
// limit only makes a regression fail instead of filling the disk with silence.
TEST_F(CliUnderALimit, AnImportStartingPastADayIsRefusedWithTheReason)
{
    const std::string file = makeRecording("take.ovw", Tracks, Rate, noiseFrames(Tracks, 1000));
    std::filesystem::create_directory(cli.path("stems"));
    ok({"export", file, cli.path("stems"), "--format", "wav"});
    const std::string sound = cli.path("stems/take-track1.wav");
    const std::vector<uint8_t> before = readBytes(file);

    for (const char *at : {"100000", "999999999999999999"}) {
        const Result result
            = runLimited(16 << 20, {"import", file, sound, "--track", "1", "--at", at});

        expectEndedWithTheReason(result, "make the recording longer than 24 hours");
        EXPECT_EQ(readBytes(file), before) << at;
    }
}

} // namespace
} // namespace clitest
