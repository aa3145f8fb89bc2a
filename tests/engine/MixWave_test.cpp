// Mixdown to a raw file, against a mix worked out here from the samples and the track gains.

#include "EngineTestSupport.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include "soundfile/SoundFileReader.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using runtest::MixSettings;
using runtest::RunHost;
using runtest::Samples;

// Runs mixdowns through the engine and checks the file written, the messages and the state the
// engine is left in. Contents are compared with a reference mix built from the same random samples
// and the engine's current track values. makeRecording() writes the recording and the settings,
// mix() prepares and starts the run, and expectReleased() then checks that it let go of
// everything. That order matters: Setup() runs inside mix(), after the settings, and
// expectReleased() needs the descriptor count that mix() takes.
constexpr int rate = 11025;
// The stop test expects exactly this many frames after a stop at the first yield, and the position
// cases below are placed around multiples of it.
constexpr int64_t framesPerPass = 40000;

// Counts the entries of /proc/self/fd. The iterator's own descriptor may be among them, but it is
// so in both counts that are compared and cancels out.
int openDescriptors()
{
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator()));
}

// The members are built in the order declared: scratch comes before the two paths made from it,
// and host before the engine that refers to it, so the engine is also destroyed first.
class Mixdown : public testing::Test
{
protected:
    // A recording with one track left out of the mix and the others at different volumes and
    // pans; positions are frames, 0 for no positioning.
    void makeRecording(int tracks, int64_t frames, int mode, int64_t start = 0, int64_t stop = 0)
    {
        // The seed comes from the size, so a case gets the same samples at each run and a failure
        // can be repeated.
        samples = runtest::randomSamples(tracks, frames, unsigned(frames * tracks));
        runtest::writeRecording(recording, rate, samples, &engine);
        engine.setPlaybackMode(mode);
        for (int t = 1; t <= tracks; ++t) {
            // The last track is the one left out. With three tracks, 1 and 2 play at volumes 5 and
            // 10 and pans 21 and 10, so swapped tracks or gains change the mix.
            engine.setTrackPlaybackSetting(t, t == tracks ? 0 : -1);
            engine.setTrackPlaybackVolume(t, 5 * t);
            engine.setTrackPlaybackPan(t, 32 - 11 * t);
        }
        // A track chosen for recording is mixed like any other.
        engine.setTrackRecordSetting(1, -1);
        // A stop without a start is not applied: both positions are set only when start is not 0.
        if (start != 0) {
            engine.setPositioningOn(true);
            engine.ChangePosition(int32_t(start), int32_t(frames));
            engine.ChangePositionStop(int32_t(stop), int32_t(frames));
            // Makes sure the engine took the positions unchanged; otherwise the expected length
            // would be worked out from other frames than those mixed. A failed ASSERT here leaves
            // only this helper, not the test that called it.
            ASSERT_EQ(engine.startPosition(), start);
            ASSERT_EQ(engine.stopPosition(), stop);
        }
    }

    // Names in the scratch folder that no test made: what a mixdown left behind.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(scratch.file("."))) {
            const std::string name = entry.path().filename().string();
            // The name "made" is the FIFO or folder that the failure cases put there. Other
            // outputs, such as mix.flac, have to be removed by the test before it asks for
            // leftovers.
            if (name != "take.ovw" && name != "mix.pcm" && name != "made" && name != "mix.wav") {
                names.push_back(name);
            }
        }
        return names;
    }

    bool mix(const std::string &output, bool wav24Bit = false)
    {
        engine.Setup();
        engine.runState().goAhead(RunKind::Mixdown);
        // Counted after Setup() and right before the run, so that only descriptors MixWave()
        // itself leaves open make a difference.
        descriptorsBefore = openDescriptors();
        return engine.MixWave(output, wav24Bit);
    }

    // Holds after a completed, a stopped and a failed mixdown alike: the run state is stopped, the
    // play device is free and as many descriptors are open as before.
    void expectReleased()
    {
        EXPECT_TRUE(engine.Stopped());
        EXPECT_TRUE(engine.PlayDeviceFree());
        EXPECT_EQ(openDescriptors(), descriptorsBefore);
    }

    ScratchFolder scratch;
    const std::string recording = scratch.file("take.ovw");
    const std::string output = scratch.file("mix.pcm");
    RunHost host;
    OvWaveMultitrack engine {host};
    Samples samples;
    int descriptorsBefore = 0;
};

// Frames are numbered from 1, which leaves 0 free to mean that no position is set.
struct MixCase
{
    const char *name;
    int tracks;
    int64_t frames;
    int mode;
    int64_t start = 0;
    int64_t stop = 0;
};

class MixdownOutput : public Mixdown, public testing::WithParamInterface<MixCase>
{
};

// From the start to the stop position (the frame before it) or the recording's last frame,
// whichever comes first, whatever the passes.
int64_t framesMixed(const MixCase &c, int64_t start)
{
    // The end is exclusive, hence frames + 1 for the whole recording. Start 10001 and stop 50002
    // in 100000 frames give min(50002, 100001) - 10001 = 40001 frames, one more than a pass. An
    // empty recording gives 1 - 1 = 0.
    const int64_t end = c.stop == 0 ? c.frames + 1 : std::min(c.stop, c.frames + 1);
    return std::max<int64_t>(end - start, 0);
}

TEST_P(MixdownOutput, HoldsTheMixOfTheChosenTracks)
{
    const MixCase &c = GetParam();
    makeRecording(c.tracks, c.frames, c.mode, c.start, c.stop);

    EXPECT_TRUE(mix(output));

    EXPECT_FALSE(engine.Interrupted());
    EXPECT_FALSE(engine.Playing());
    // Comparing with an empty list, rather than asking for emptiness, prints the unexpected
    // messages when this fails.
    EXPECT_EQ(host.messages, std::vector<std::string>());
    expectReleased();
    const int64_t start = c.start != 0 ? c.start : 1;
    const auto expected
        = runtest::referenceMix(samples, MixSettings::of(engine), start, framesMixed(c, start));
    const auto written = runtest::rawSamples(output);
    // The length is checked first, and the contents are compared as one bool so that a failure
    // does not print the vectors.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// The lengths lie on and around the pass size: 90001 frames are two passes and 10001 frames more,
// 80000 are exactly two, and stops at 40001 and 40002 from frame 1 mix 40000 and 40001 frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixdownOutput,
    testing::Values(MixCase {"StereoOverSeveralPasses", 3, 90001, 2},
                    MixCase {"MonoInWholePasses", 8, 80000, 1},
                    MixCase {"ShorterThanOnePass", 5, 3000, 2}, MixCase {"OneFrame", 2, 1, 1},
                    MixCase {"Empty", 4, 0, 2},
                    // The last pass starts before the stop and would run past it.
                    MixCase {"StartAndStop", 4, 100000, 2, 10001, 50002},
                    MixCase {"StopInsideTheFirstPass", 2, 100000, 1, 7, 500},
                    MixCase {"StopOneFrameOn", 3, 100000, 2, 40000, 40001},
                    MixCase {"StopAtTheEndOfAPass", 2, 100000, 1, 1, 40001},
                    MixCase {"StopAfterAPass", 2, 100000, 2, 1, 40002},
                    MixCase {"StartNearTheEnd", 6, 100000, 2, 99000, 100000},
                    // A header's mode other than 1 or 2 mixes as mono.
                    MixCase {"ModeZeroMixesMono", 3, 50000, 0},
                    MixCase {"ModeThreeMixesMono", 4, 50000, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Mixdown, StopKeepsTheWholePassesWritten)
{
    makeRecording(2, 3 * framesPerPass, 2);
    // The stop comes at the first yield, and of the 120000 frames the first 40000 are expected in
    // the file.
    host.onYield = [&] { engine.runState().userStop(); };

    // A stop by the user is no failure: MixWave() still returns true, and only Interrupted() tells
    // that the mix is shorter.
    EXPECT_TRUE(mix(output));

    EXPECT_TRUE(engine.Interrupted());
    expectReleased();
    const auto expected = runtest::referenceMix(samples, MixSettings::of(engine), 1, framesPerPass);
    EXPECT_TRUE(runtest::rawSamples(output) == expected);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

TEST_F(Mixdown, AFaderMovedDuringTheMixdownReachesTheHeaderAtTheEnd)
{
    makeRecording(3, 2 * framesPerPass, 2);
    bool deferred = false;
    host.onYield = [&] {
        if (!deferred) {
            engine.setTrackPlaybackVolume(2, 123);
            // The header update has to be refused while the run goes on. Once it has been, the
            // fader is left alone, so 123 can reach the file only by a later write.
            deferred = !engine.UpdateWaveFileHeader(); // not while the mixdown runs
        }
    };

    EXPECT_TRUE(mix(output));

    ASSERT_TRUE(deferred);
    // A second engine reads the header back from disk; the first would give 123 from its own
    // memory whether or not it had been written.
    RunHost readerHost;
    OvWaveMultitrack reader(readerHost);
    reader.setRecordingFileName(recording);
    ASSERT_TRUE(reader.LoadWaveFileHeader());
    EXPECT_EQ(reader.TrackPlaybackVolume(2), 123);
}

TEST_F(Mixdown, ReplacesAnExistingFile)
{
    makeRecording(2, 100, 1);
    writeAll(output, std::vector<uint8_t>(100000, 0x55));

    EXPECT_TRUE(mix(output));

    // 100 mono frames of two bytes are 200 bytes; anything left of the 100000 old ones would make
    // the file longer.
    EXPECT_EQ(std::filesystem::file_size(output), 200u);
}

// The message expected is what, then the full path, then a colon and the reason.
struct OutputFailure
{
    const char *name;
    const char *path; // relative to the scratch folder unless absolute
    const char *what;
    const char *reason;
    void (*make)(const std::string &path) = nullptr; // what is there before the mixdown
};

void makeFifo(const std::string &path)
{
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

void makeFolder(const std::string &path)
{
    std::filesystem::create_directory(path);
}

class MixdownOutputFailure : public Mixdown, public testing::WithParamInterface<OutputFailure>
{
};

TEST_P(MixdownOutputFailure, IsReportedAndNotTakenForComplete)
{
    // /dev/full is not on every system, so the case is skipped where it is missing.
    if (GetParam().path[0] == '/' && !std::filesystem::exists(GetParam().path)) {
        GTEST_SKIP() << GetParam().path << " is not there";
    }
    const std::string path
        = GetParam().path[0] == '/' ? GetParam().path : scratch.file(GetParam().path);
    makeRecording(3, 50000, 2);
    // Only the FIFO and folder cases need something made first; the others leave the pointer null.
    if (GetParam().make != nullptr) {
        GetParam().make(path);
    }

    EXPECT_FALSE(mix(path));

    EXPECT_TRUE(engine.Interrupted());
    // The whole list is compared, so a second message about the same failure would fail the test
    // too.
    EXPECT_EQ(
        host.messages,
        std::vector<std::string> {std::string(GetParam().what) + path + ": " + GetParam().reason});
    expectReleased();
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// Anything but a regular file is refused before it is opened: a FIFO would keep the open waiting
// for a reader for good, and a device or folder cannot take the mix's place.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixdownOutputFailure,
    testing::Values(OutputFailure {"FolderMissing", "no/such/folder/mix.pcm",
                                   "Cannot create the mixdown file ", "No such file or directory"},
                    OutputFailure {"ADevice", "/dev/full", "Cannot mix down to ",
                                   "it is not a regular file."},
                    OutputFailure {"AFifo", "made", "Cannot mix down to ",
                                   "it is not a regular file.", makeFifo},
                    OutputFailure {"AFolder", "made", "Cannot mix down to ",
                                   "it is not a regular file.", makeFolder},
                    OutputFailure {"TheRecordingItself", "take.ovw", "Cannot mix down to ",
                                   "it is the recording itself."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Mixdown, RecordingThatCannotBeOpenedIsReported)
{
    engine.setRecordingFileName(scratch.file("gone.ovw"));

    EXPECT_FALSE(mix(output));

    EXPECT_TRUE(engine.Interrupted());
    EXPECT_EQ(host.messages,
              std::vector<std::string> {"Cannot open the recording " + scratch.file("gone.ovw")
                                        + " for the mixdown: No such file or "
                                          "directory"});
    expectReleased();
}

// Any name but a sound file type's keeps getting the raw samples it always got.
TEST_F(Mixdown, OtherNamesGetTheRawMixByteForByte)
{
    // The last two names come close to a sound file type: "mix.wave" only begins like one, and
    // "mix.wav.old" has it before the last dot.
    for (const char *name : {"mix.raw", "mix", "mix.wave", "mix.wav.old"}) {
        SCOPED_TRACE(name);
        makeRecording(3, 90001, 2);
        const std::string path = scratch.file(name);

        EXPECT_TRUE(mix(path));

        const auto expected
            = runtest::referenceMix(samples, MixSettings::of(engine), 1, samples.frames());
        EXPECT_TRUE(runtest::rawSamples(path) == expected);
        std::filesystem::remove(path);
    }
}

struct SoundFileMix
{
    std::vector<int16_t> samples;
    int channels = 0;
    int rateHz = 0;
    int subtype = 0;
    std::string title;
    std::string author;
};

// Uses EXPECT and an early return because ASSERT works only in functions returning void; a file
// that cannot be opened gives an empty result.
SoundFileMix readSoundFileMix(const std::string &path)
{
    SoundFileMix result;
    SF_INFO info {};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    EXPECT_TRUE(file) << path << ": " << sf_strerror(nullptr);
    if (!file) {
        return result;
    }
    result.channels = info.channels;
    result.rateHz = info.samplerate;
    // Keeps the sample encoding and drops the container type, so WAV and FLAC with 16-bit samples
    // compare equal here.
    result.subtype = info.format & SF_FORMAT_SUBMASK;
    const char *title = sf_get_string(file.get(), SF_STR_TITLE);
    const char *author = sf_get_string(file.get(), SF_STR_ARTIST);
    // libsndfile returns null for a tag that is not there, and a std::string must not be made from
    // null.
    result.title = title ? title : "";
    result.author = author ? author : "";
    result.samples.resize(size_t(info.frames * info.channels));
    // Reading as short brings 24-bit samples back to 16 bits, so one reference mix serves both
    // widths.
    EXPECT_EQ(sf_readf_short(file.get(), result.samples.data(), info.frames), info.frames);
    return result;
}

struct TypedMixCase
{
    const char *name;
    const char *file;
    int mode;
    bool wav24Bit;
    int subtype;
};

class MixdownToSoundFile : public Mixdown, public testing::WithParamInterface<TypedMixCase>
{
};

// The lossless types hold the mix bit for bit; the tags carry the recording's title and author.
TEST_P(MixdownToSoundFile, HoldsTheMixTaggedWithTheRecording)
{
    const TypedMixCase &c = GetParam();
    makeRecording(3, 90001, c.mode);
    engine.setTitle("Night take");
    engine.setAuthor("Mira Odell");
    const std::string path = scratch.file(c.file);
    writeAll(path, std::vector<uint8_t>(1000, 0x55));

    EXPECT_TRUE(mix(path, c.wav24Bit));

    EXPECT_EQ(host.messages, std::vector<std::string>());
    const SoundFileMix written = readSoundFileMix(path);
    EXPECT_EQ(written.channels, c.mode == 2 ? 2 : 1);
    EXPECT_EQ(written.rateHz, rate);
    EXPECT_EQ(written.subtype, c.subtype);
    EXPECT_EQ(written.title, "Night take");
    EXPECT_EQ(written.author, "Mira Odell");
    const auto expected
        = runtest::referenceMix(samples, MixSettings::of(engine), 1, samples.frames());
    EXPECT_TRUE(written.samples == expected);
    expectReleased();
    // leftovers() knows "mix.wav" but not "mix.WAV" or "mix.flac", so the output goes first and
    // only what the mixdown left besides it is counted.
    std::filesystem::remove(path);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// The upper-case "mix.WAV" shows that the type is recognised whatever the case of its letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixdownToSoundFile,
    testing::Values(TypedMixCase {"StereoWav", "mix.wav", 2, false, SF_FORMAT_PCM_16},
                    TypedMixCase {"MonoWav24", "mix.WAV", 1, true, SF_FORMAT_PCM_24},
                    TypedMixCase {"StereoFlac", "mix.flac", 2, false, SF_FORMAT_PCM_16},
                    TypedMixCase {"MonoFlac", "mix.flac", 1, false, SF_FORMAT_PCM_16}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs in a child whose files may not grow past 64 KiB, as on a full disk: the mix to a WAV file
// fails, the message names it, and the older file of that name is all there is.
[[noreturn]] void mixUnderALimit(const std::string &recording, const std::string &output)
{
    // By default SIGXFSZ would kill the child at the limit; when it is ignored, the write fails
    // with an error that the engine can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit {64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // The child uses an engine of its own and takes the track settings from the recording's
    // header.
    runtest::RunHost host;
    OvWaveMultitrack engine(host);
    engine.setRecordingFileName(recording);
    engine.LoadWaveFileHeader();
    engine.Setup();
    engine.runState().goAhead(RunKind::Mixdown);
    const bool result = engine.MixWave(output);
    // The message must be the only one and start with this text; the system's reason after it is
    // left open.
    const bool told = host.messages.size() == 1
        && host.messages[0].find("Cannot mix down " + recording + ": writing " + output
                                 + " failed: ")
            == 0;
    // The parent sees nothing of the child but its exit, so the checks are gathered into one code:
    // 0 when all hold, 1 otherwise.
    exitDeathTestChild(!result && engine.Interrupted() && told ? 0 : 1, recording);
}

TEST_F(Mixdown, AFullDiskLeavesNoPartialSoundFileAndTheOldOne)
{
    // The threadsafe style runs the test again in a new process up to EXPECT_EXIT, and the size
    // limit is set only after the recording has been written.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 120000 stereo frames of two-byte samples come to 480000 bytes, far past the limit of 65536.
    makeRecording(4, 3 * framesPerPass, 2);
    // Puts the settings into the file, where the child's LoadWaveFileHeader() finds them.
    ASSERT_TRUE(engine.UpdateWaveFileHeader());
    const std::string path = scratch.file("mix.wav");
    writeAll(path, std::vector<uint8_t>(1000, 0x55));

    EXPECT_EXIT(mixUnderALimit(recording, path), testing::ExitedWithCode(0), "");

    EXPECT_EQ(readAll(path), std::vector<uint8_t>(1000, 0x55));
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

} // namespace
