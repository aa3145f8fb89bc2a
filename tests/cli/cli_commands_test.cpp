// The commands that work on files only: usage errors, create, info, set, and files that are no
// recording or may not be recorded on.

#include "CliTestSupport.h"
#include "engine/format/WaveFileHeader.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace clitest {
namespace {

// Drives the command line through cli.run and ok, and judges each run by its exit code, its text
// on both streams and the bytes it leaves on disk. A test builds its input with makeRecording,
// takes readBytes before a run that must be refused and compares afterwards. Exit code 1 marks a
// request that is wrong in itself, 2 a file that cannot be created, read or recorded on. Where a
// change must succeed, the tests read it back through info, with field and trackRow picking out
// single values. todayLocal gives the date the create test compares with.
std::string todayLocal()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // The format gives ten characters for a four-digit year, so 11 of the 16 bytes are used with
    // the null. Ten is also the length the create test cuts from the Created field.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Help that was asked for is a success, so standard error must stay empty.
TEST_F(CliTest, HelpGoesToStandardOutput)
{
    const Result result = cli.run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("usage: tamrix-cli"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

// Each row is one faulty command line. The recording's shape matters to some of them: with two
// tracks, --track 3 is out of range, and with 44100 frames at 44100 Hz, a start at 1.5 lies past
// the end at 1.00 s.
TEST_F(CliTest, UsageErrorsExitOneAndChangeNothing)
{
    // Two tracks, one second of silence.
    const std::string file = makeRecording("two.ovw", 2, 44100, std::vector<int16_t>(88200, 0));
    // Never created beforehand, so a create row that gets as far as making the file is caught by
    // the exists check in the loop.
    const std::string fresh = cli.path("fresh.ovw");
    const std::vector<uint8_t> before = readBytes(file);
    const struct
    {
        std::vector<std::string> args;
        // Looked for as a part of standard error, so a row may give just the beginning, as
        // "--tracks takes" does, and leave the accepted values out.
        std::string message;
    } cases[] = {
        {{}, "no command given"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{"info"}, "missing FILE"},
        {{"info", file, "extra"}, "unexpected argument 'extra'"},
        {{"mixdown", file}, "missing OUT"},
        {{"create", fresh, "--rate", "44100"}, "create needs --tracks"},
        {{"create", fresh, "--tracks", "9", "--rate", "44100"}, "--tracks takes"},
        {{"create", fresh, "--tracks", "2", "--rate", "96000"}, "--rate takes"},
        {{"create", fresh, "--tracks", "2", "--rate", "44100", "--colour", "red"},
         "unknown option --colour"},
        {{"set", file}, "set needs something to change"},
        {{"set", file, "--volume", "3"}, "--volume needs a --track before it"},
        {{"set", file, "--track", "1", "--volume", "257"}, "--volume takes"},
        {{"set", file, "--track", "1", "--pan", "-33"}, "--pan takes"},
        {{"set", file, "--track", "1", "--pan", "1", "--pan", "2"}, "--pan is given twice"},
        {{"set", file, "--track", "3", "--play", "on"}, "the recording has 2 tracks"},
        {{"set", file, "--track", "1", "--record", "yes"}, "--record takes on or off"},
        {{"set", file, "--playback-mode", "quad"}, "--playback-mode takes mono or stereo"},
        {{"set", file, "--tempo", "19.99"}, "--tempo takes 20 to 300"},
        {{"set", file, "--tempo", "300.01"}, "--tempo takes 20 to 300"},
        {{"set", file, "--tempo", "120.125"}, "--tempo takes 20 to 300"},
        {{"set", file, "--tempo", "1e2"}, "--tempo takes 20 to 300"},
        {{"set", file, "--tempo", "120", "--beats", "17"}, "--beats takes"},
        {{"set", file, "--beats", "3"}, "--beats needs a tempo"},
        {{"set", file, "--tempo", "off", "--beats", "3"}, "--beats cannot go with --tempo off"},
        {{"play", file, "--click", "loud"}, "--click takes on or off"},
        {{"play", file, "--start", "-1"}, "--start takes"},
        {{"play", file, "--start", "1s"}, "--start takes"},
        {{"play", file, "--start"}, "--start needs a value"},
        {{"play", file, "-x"}, "unknown option -x"},
        {{"play", file, "--start", "0.2", "--start", "0.3"}, "--start is given twice"},
        {{"play", file, "--start", "0.6", "--stop", "0.5"}, "--stop must come after"},
        {{"play", file, "--start", "1.5"}, "past the end of the recording (1.00 s)"},
        {{"record", file}, "record needs --seconds"},
        {{"record", file, "--seconds", "0"}, "--seconds must be long enough"},
        {{"record", file, "--stop", "1", "--seconds", "1"}, "unknown option --stop"},
        {{"mixdown", file, file}, "the mixdown would overwrite it"},
        {{"mixdown", file, "mix.flac", "--bits", "24"}, "--bits takes 16, or 24 for a .wav name"},
        {{"export", file}, "missing DIR"},
        {{"export", file, ".", "--format", "aiff"}, "--format takes wav, flac, ogg, opus or mp3"},
        {{"import", file, "a.wav"}, "import needs --track"},
        {{"import", file, "a.wav", "--track", "3"}, "--track takes"},
        {{"import", file, "a.wav", "--track", "1", "--mono", "yes"}, "--mono takes on or off"},
    };
    for (const auto &c : cases) {
        std::string command;
        for (const std::string &arg : c.args) {
            command += " " + arg;
        }
        // The joined words tell the rows apart in a failure report; the first row has no words and
        // leaves the trace empty.
        SCOPED_TRACE(command);
        const Result result = cli.run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
        // The bytes were taken once before the loop, so the recording has to survive all the rows,
        // not just the current one.
        EXPECT_EQ(readBytes(file), before);
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
}

TEST_F(CliTest, CreateThenInfoShowsTheNewHeader)
{
    const struct
    {
        std::string name;
        std::vector<std::string> options;
        // The values as info prints them, hence text. The track count also decides below which
        // rows of the track table can be read.
        std::string tracks, rate, title, author;
    } cases[] = {
        {"song.ovw",
         {"--tracks", "8", "--rate", "44100", "--title", "Night Drive", "--author", "Ann Lee"},
         "8",
         "44100 Hz",
         "Night Drive",
         "Ann Lee"},
        // Without a title the file name gives one, as in the program's new-file dialog.
        {"MyFirstSong.ovw",
         {"--tracks", "1", "--rate", "11025"},
         "1",
         "11025 Hz",
         "My First Song",
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = cli.path(c.name);
        std::vector<std::string> args {"create", file};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The date is taken on both sides of the run, because midnight may pass in between; the
        // Created date may then match either one.
        const std::string before = todayLocal();
        EXPECT_EQ(ok(args), "");
        const std::string after = todayLocal();
        // A new recording is a header with no samples after it, which is also why info must give
        // its length as 0 frames.
        EXPECT_EQ(std::filesystem::file_size(file), WaveFileHeader::Size);

        const std::string info = ok({"info", file});
        EXPECT_EQ(field(info, "Tracks"), c.tracks);
        EXPECT_EQ(field(info, "Sample rate"), c.rate);
        EXPECT_EQ(field(info, "Title"), c.title);
        EXPECT_EQ(field(info, "Author"), c.author);
        EXPECT_EQ(field(info, "Length"), "0 frames (00:00.00)");
        EXPECT_EQ(field(info, "Protection"), "Off (Recordable)");
        EXPECT_EQ(field(info, "Playback mode"), "stereo");
        EXPECT_EQ(field(info, "Record mode"), "stereo");
        EXPECT_EQ(field(info, "Start mark"), "not set");
        // Only the leading date is compared; whatever follows it in the field is cut off.
        const std::string created = field(info, "Created").substr(0, 10);
        EXPECT_TRUE(created == before || created == after) << created;
        // A new recording records and plays its first two tracks at the default level.
        EXPECT_EQ(trackRow(info, 1), (TrackRow {56, 0, "on", "on"}));
        // The one-track case has no second or eighth row to look at. Track 8 stands for the tracks
        // beyond the first two, which start with both switches off.
        if (c.tracks == "8") {
            EXPECT_EQ(trackRow(info, 2), (TrackRow {56, 0, "on", "on"}));
            EXPECT_EQ(trackRow(info, 8), (TrackRow {56, 0, "off", "off"}));
        }
    }
}

TEST_F(CliTest, CreateLeavesAnExistingFileAlone)
{
    const std::string file = makeRecording("kept.ovw", 2, 22050, {1, 2, 3, 4});
    const std::vector<uint8_t> before = readBytes(file);
    // Track count and rate differ from those of the kept file, so a header written over it would
    // show in the byte comparison.
    const Result result = cli.run({"create", file, "--tracks", "4", "--rate", "44100"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("already exists"), std::string::npos) << result.err;
    EXPECT_EQ(readBytes(file), before);
}

// A create that fails part way (here: the file size limit stops the header write, as a full
// quota would) leaves nothing behind, so the retry works; a name that was taken stays as it was.
TEST_F(CliTest, AFailedCreateLeavesNothingBehind)
{
    const std::string file = cli.path("new.ovw");
    const std::vector<std::string> create {"create", file, "--tracks", "2", "--rate", "44100"};
    // Not 0 blocks: the limit holds for the captured standard error too.
    for (const int blocks : {1, 2}) {
        SCOPED_TRACE(std::to_string(blocks) + " blocks allowed");
        // Both limits must stay below the 1354 bytes of a whole new file, or the create would
        // succeed and the test would fail.
        cli.setFileSizeLimit(blocks);
        const Result failed = cli.run(create);
        EXPECT_EQ(failed.exitCode, 2) << failed.err;
        EXPECT_NE(failed.err.find("cannot create " + file), std::string::npos) << failed.err;
        // A cut-off file left here would make the next create stop with "already exists" instead
        // of trying again.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // With the limit lifted, the very same command must work, which proves that the failed
    // attempts do not block the name.
    cli.setFileSizeLimit(std::nullopt);
    EXPECT_EQ(cli.run(create).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(file), 1354u);

    // Names already taken, by a file too short to be a recording and by a dangling link.
    const std::string stub = cli.path("stub.ovw");
    writeBytes(stub, {1, 2, 3});
    const std::string link = cli.path("link.ovw");
    // exists() follows links and reports false for this one, so a create that relied on such a
    // test would take the name as free and make the file at the link's target.
    std::filesystem::create_symlink(cli.path("nowhere"), link);
    for (const std::string &taken : {stub, link}) {
        const Result refused = cli.run({"create", taken, "--tracks", "2", "--rate", "44100"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(readBytes(stub), (std::vector<uint8_t> {1, 2, 3}));
    // is_symlink looks at the link itself. Together with the next check it shows that the link was
    // neither replaced nor written through.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_FALSE(std::filesystem::exists(cli.path("nowhere")));
}

// File names may start with a minus sign: after "--" every word is a file name, even "--help".
TEST_F(CliTest, FileNamesStartingWithAMinusWorkAfterTheEndOfOptions)
{
    // The names have to be given relative to the folder: as a full path they would begin with a
    // slash and the minus sign would no longer come first.
    cli.setWorkingDirectory(cli.dir());
    const std::vector<std::string> shape {"--tracks", "2", "--rate", "44100"};
    for (const std::string name : {"-take.ovw", "--help", "-h", "--verbose"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> create {"create"};
        // The options go in before "--", since after it they would be taken for file names.
        create.insert(create.end(), shape.begin(), shape.end());
        create.insert(create.end(), {"--", name});
        EXPECT_EQ(cli.run(create).exitCode, 0);
        // The steps that follow all need this file, so the test stops here if it is missing.
        ASSERT_TRUE(std::filesystem::exists(cli.path(name)));
        ok({"set", "--title", "Minus", "--", name});
        const std::string info = ok({"info", "--", name});
        EXPECT_EQ(field(info, "File"), name);
        EXPECT_EQ(field(info, "Title"), "Minus");
        // The output name begins with a minus sign too: "-take.ovw" gives "--take.ovw.pcm". One
        // "--" must therefore cover both names.
        EXPECT_EQ(ok({"mixdown", "--", name, "-" + name + ".pcm"}), "Mixing Completed\n");
        EXPECT_TRUE(std::filesystem::exists(cli.path("-" + name + ".pcm")));
    }
    // The file exists from the first pass of the loop, so the refusal comes from how the word is
    // read and not from a missing file. The message must point to the way out.
    const Result bare = cli.run({"info", "-take.ovw"});
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_NE(bare.err.find("unknown option -take.ovw (a file name that starts with '-' goes "
                            "after --)"),
              std::string::npos)
        << bare.err;
}

TEST_F(CliTest, SetChangesShowInInfo)
{
    // 800 samples over eight tracks make 100 frames. At 32000 Hz that is about 3 ms, which info
    // rounds to 00:00.00.
    const std::vector<int16_t> frames(8 * 100, 7);
    const std::string file = makeRecording("eight.ovw", 8, 32000, frames);
    // A --track holds for the options after it until the next --track, so one command can change
    // several tracks. Track 3 goes on record before track 1 goes off; the end state has tracks 2
    // and 3 selected, which keeps to the limit of two.
    ok({"set",           file,   "--track",  "3",        "--volume",        "100",
        "--pan",         "-20",  "--play",   "on",       "--record",        "on",
        "--track",       "1",    "--record", "off",      "--track",         "2",
        "--pan",         "32",   "--play",   "off",      "--playback-mode", "mono",
        "--record-mode", "mono", "--title",  "Über Lied"});
    std::string info = ok({"info", file});
    EXPECT_EQ(trackRow(info, 1), (TrackRow {56, 0, "off", "on"}));
    EXPECT_EQ(trackRow(info, 2), (TrackRow {56, 32, "on", "off"}));
    EXPECT_EQ(trackRow(info, 3), (TrackRow {100, -20, "on", "on"}));
    EXPECT_EQ(field(info, "Playback mode"), "mono");
    EXPECT_EQ(field(info, "Record mode"), "mono");
    EXPECT_EQ(field(info, "Title"), "Über Lied");
    EXPECT_EQ(field(info, "Length"), "100 frames (00:00.00)");
    // The changes belong to the header; the samples must come through untouched.
    EXPECT_EQ(readFrames(file), frames);

    // The track strip allows two record tracks at most.
    const std::vector<uint8_t> before = readBytes(file);
    // Tracks 2 and 3 are on record by now, so track 5 would be the third. The refusal counts as a
    // wrong request, exit code 1, and must come before anything is written.
    const Result third = cli.run({"set", file, "--track", "5", "--record", "on"});
    EXPECT_EQ(third.exitCode, 1);
    EXPECT_NE(third.err.find("No more than two tracks"), std::string::npos) << third.err;
    EXPECT_EQ(readBytes(file), before);

    // Protecting releases the record selection, as the protect tab does.
    ok({"set", file, "--protect", "on"});
    info = ok({"info", file});
    EXPECT_EQ(field(info, "Protection"), "On (Read Only)");
    // These two were the record tracks before protecting, so "off" here shows a real release and
    // not a default.
    EXPECT_EQ(trackRow(info, 2).record, "off");
    EXPECT_EQ(trackRow(info, 3).record, "off");
    EXPECT_EQ(field(info, "Title"), "Über Lied");
}

// The tempo lives in a file beside the recording, which stays as it was: set, shown, changed in
// part, removed; a damaged tempo file is reported, left alone, and the recording still opens; a
// protected recording takes a tempo as it takes a fader; a new recording of the same name starts
// without the old one's.
TEST_F(CliTest, TheTempoIsKeptBesideTheRecording)
{
    const std::string file = makeRecording("song.ovw", 2, 44100, std::vector<int16_t>(200, 3));
    // The tempo file's name is the full recording name with an ending added: song.ovw.tempo.
    const std::string side = file + ".tempo";
    const std::vector<uint8_t> recording = readBytes(file);
    EXPECT_EQ(field(ok({"info", file}), "Tempo"), "not set");

    ok({"set", file, "--tempo", "92.5", "--beats", "3"});
    EXPECT_EQ(field(ok({"info", file}), "Tempo"), "92.50 beats a minute, 3 beats a bar");
    // Only the tempo is given, so the 3 beats must be carried over from the stored file.
    ok({"set", file, "--tempo", "300"});
    EXPECT_EQ(field(ok({"info", file}), "Tempo"), "300.00 beats a minute, 3 beats a bar");
    // --beats may stand alone here because a tempo is stored already; without one it is a usage
    // error, as the table above has it.
    ok({"set", file, "--beats", "16"});
    EXPECT_EQ(field(ok({"info", file}), "Tempo"), "300.00 beats a minute, 16 beats a bar");
    EXPECT_EQ(readBytes(file), recording);

    writeBytes(side, {'t', 'e', 'm', 'p', 'o', ' ', '9', '\n'});
    const Result damaged = cli.run({"info", file});
    // A damaged tempo file is worth a warning but is no failure of info, so the exit code stays 0.
    EXPECT_EQ(damaged.exitCode, 0);
    EXPECT_EQ(field(damaged.out, "Tempo"), "not set");
    const std::string told = "The tempo file " + side + " is damaged and is left as it is";
    EXPECT_NE(damaged.err.find(told), std::string::npos) << damaged.err;
    // The first match from the front and the first from the back sit at the same place only if the
    // message occurs once.
    EXPECT_EQ(damaged.err.find(told), damaged.err.rfind(told)) << "told more than once";
    EXPECT_EQ(readBytes(side), (std::vector<uint8_t> {'t', 'e', 'm', 'p', 'o', ' ', '9', '\n'}));

    // An explicit tempo may replace the damaged file. That file has no beats to carry over, so the
    // bar comes out at 4 and not at the 16 set earlier.
    ok({"set", file, "--protect", "on", "--tempo", "60"});
    EXPECT_EQ(field(ok({"info", file}), "Tempo"), "60.00 beats a minute, 4 beats a bar");
    ok({"set", file, "--tempo", "off"});
    EXPECT_FALSE(std::filesystem::exists(side));
    EXPECT_EQ(field(ok({"info", file}), "Tempo"), "not set");

    ok({"set", file, "--tempo", "100"});
    // Removing the recording by hand leaves its tempo file behind, and the create that follows
    // must not take up the 100 stored there.
    std::filesystem::remove(file);
    ok({"create", file, "--tracks", "2", "--rate", "44100"});
    EXPECT_EQ(field(ok({"info", file}), "Tempo"), "not set");
}

// A valid two-track recording of 10 frames, damaged one way.
struct Damage
{
    // Serves as the trace text and as the file name, so each damage gets a recording of its own.
    std::string name;
    // Gets the path of an intact recording and spoils it, or puts something else in its place
    // under the same name.
    std::function<void(const std::string &)> apply;
    std::string reason;
};

TEST_F(CliTest, FilesThatAreNoRecordingGiveTheReasonAndExitTwo)
{
    using namespace HeaderOffset;
    // The returned function keeps its own copies of offset and value, since it runs in the loop,
    // long after this call has ended.
    const auto int32At = [](size_t offset, int32_t value) {
        return [=](const std::string &file) { patchInt32(file, offset, value); };
    };
    const auto int16At = [](size_t offset, int16_t value) {
        return [=](const std::string &file) { patchInt16(file, offset, value); };
    };
    // Messages count entries from 1 and offsets from 0: entry 40 of a 32-bit table lies 39 * 4
    // bytes in, and entry 64 of a 16-bit one 63 * 2 = 126. Both lie beyond the two tracks in use,
    // so the whole table must be checked.
    const Damage damages[] = {
        {"missing", [](const std::string &file) { std::filesystem::remove(file); },
         "No such file or directory"},
        {"directory",
         [](const std::string &file) {
             std::filesystem::remove(file);
             std::filesystem::create_directory(file);
         },
         "is a directory"},
        // Opening a pipe for reading would wait for a writer forever.
        {"pipe",
         [](const std::string &file) {
             std::filesystem::remove(file);
             ::mkfifo(file.c_str(), 0600);
         },
         "not a regular file"},
        {"empty", [](const std::string &file) { writeBytes(file, {}); }, "0 bytes long, too short"},
        {"cut header",
         [](const std::string &file) {
             std::vector<uint8_t> bytes = readBytes(file);
             // 1000 bytes end inside the 1354-byte header. The text file in the next row is 2000
             // bytes long, so it gets past the length check and must be refused for its content.
             bytes.resize(1000);
             writeBytes(file, bytes);
         },
         "1000 bytes long, too short"},
        {"text file",
         [](const std::string &file) { writeBytes(file, std::vector<uint8_t>(2000, 'a')); },
         "not a recording file"},
        {"tracks 0", int32At(NoOfTracks, 0), "track count 0 is not within 1 to 8"},
        {"tracks 9", int32At(NoOfTracks, 9), "track count 9 is not within 1 to 8"},
        {"rate", int32At(SampleRate, 96000), "sample rate 96000 is not 11025"},
        {"frame size", int32At(FrameSize, 3), "frame size 3 does not match the track count 2"},
        {"pan of entry 40", int32At(TrackPlaybackPan + 39 * 4, 33),
         "track entry 40: pan 33 is not within -32 to 32"},
        {"volume", int32At(TrackPlaybackVolume, 513),
         "track entry 1: volume 513 is not within 0 to 512"},
        {"record setting", int16At(TrackRecordSetting + 2, 1),
         "track entry 2: record setting 1 is not 0 or -1"},
        {"playback setting", int16At(TrackPlaybackSetting + 126, 5),
         "track entry 64: playback setting 5 is not 0 or -1"},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::string file
            = makeRecording(damage.name + ".ovw", 2, 44100, std::vector<int16_t>(20, 3));
        damage.apply(file);
        // Reading the bytes makes sense for a regular file alone: the missing file and the
        // directory have none, and reading the pipe would block this test itself.
        const bool regular = std::filesystem::is_regular_file(file);
        const std::vector<uint8_t> before = regular ? readBytes(file) : std::vector<uint8_t> {};
        for (const char *command : {"info", "set", "play"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> args {command, file};
            if (std::string(command) == "set") {
                // A set without a change is a usage error with exit code 1, which would hide the
                // file error expected here.
                args.insert(args.end(), {"--track", "1", "--volume", "0"});
            }
            // The time limit turns a command that hangs on the pipe into a failed check instead of
            // a test that never ends.
            const Result result = cli.run(args, std::chrono::seconds(20));
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_NE(result.err.find(damage.reason), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
            if (regular) {
                EXPECT_EQ(readBytes(file), before);
            }
        }
    }
}

TEST_F(CliTest, AProtectedRecordingIsNotRecordedOn)
{
    const std::string file = makeRecording("safe.ovw", 2, 44100, std::vector<int16_t>(8820, 5));
    ok({"set", file, "--protect", "on"});
    // Taken after protecting, because that changes the header.
    const std::vector<uint8_t> before = readBytes(file);
    for (const std::vector<std::string> &args :
         {std::vector<std::string> {"record", file, "--seconds", "1"},
          std::vector<std::string> {"overdub", file}}) {
        SCOPED_TRACE(args.front());
        const Result result = cli.run(args);
        // The command line is well formed and the recording is what refuses it, hence 2 and not 1.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("is write protected"), std::string::npos) << result.err;
        EXPECT_EQ(readBytes(file), before);
    }
}

} // namespace
} // namespace clitest
