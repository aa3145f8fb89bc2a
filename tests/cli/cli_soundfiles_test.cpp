// Sound files in and out from the command line: tracks exported and imported back, an import
// from a second on, and a 24-bit WAV mixdown.

#include "CliTestSupport.h"

#include <sndfile.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {
namespace {

constexpr int Rate = 22050;

TEST_F(CliTest, TracksExportedAndImportedBackAreTheSameSamples)
{
    const std::vector<int16_t> frames = noiseFrames(3, 50000);
    const std::string file = makeRecording("song.ovw", 3, Rate, frames);
    ok({"set", file, "--track", "1", "--play", "on", "--track", "2", "--play", "off", "--track",
        "3", "--play", "on"});
    std::filesystem::create_directory(cli.path("stems"));

    EXPECT_EQ(ok({"export", file, cli.path("stems"), "--format", "flac"}),
              cli.path("stems") + "/song-track1.flac\n" + cli.path("stems")
                  + "/song-track3.flac\nExport Completed\n");
    const std::string copy = makeRecording("copy.ovw", 3, Rate);
    EXPECT_EQ(ok({"import", copy, cli.path("stems/song-track3.flac"), "--track", "2"}),
              "Import Completed\n");
    // From half a second on: the recording grows by that much silence before the sound.
    EXPECT_EQ(
        ok({"import", copy, cli.path("stems/song-track1.flac"), "--track", "3", "--at", "0.5"}),
        "Import Completed\n");

    const std::vector<int16_t> back = readFrames(copy);
    const size_t offset = Rate / 2;
    ASSERT_EQ(back.size(), (50000 + offset) * 3);
    std::vector<int16_t> expected2 = track(frames, 3, 3);
    expected2.resize(50000 + offset, 0);
    std::vector<int16_t> expected3(offset, 0);
    const std::vector<int16_t> first = track(frames, 3, 1);
    expected3.insert(expected3.end(), first.begin(), first.end());
    EXPECT_EQ(track(back, 3, 1), std::vector<int16_t>(50000 + offset, 0));
    EXPECT_EQ(track(back, 3, 2), expected2);
    EXPECT_EQ(track(back, 3, 3), expected3);
}

TEST_F(CliTest, AWavMixdownOfTwentyFourBitsHoldsTheMix)
{
    const std::vector<int16_t> frames = noiseFrames(2, 30000);
    const std::string file = makeRecording("song.ovw", 2, Rate, frames);
    ok({"set", file, "--track", "1", "--volume", "100", "--pan", "-32", "--track", "2", "--volume",
        "200", "--pan", "10"});
    const std::string out = cli.path("mix.wav");

    EXPECT_EQ(ok({"mixdown", file, out, "--bits", "24"}), "Mixing Completed\n");

    SF_INFO info {};
    SNDFILE *sound = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(info.samplerate, Rate);
    std::vector<int16_t> mix(size_t(info.frames * info.channels));
    sf_readf_short(sound, mix.data(), info.frames);
    sf_close(sound);
    const std::vector<TrackMix> mixer {{true, gainsFor(100, -32, 2)}, {true, gainsFor(200, 10, 2)}};
    EXPECT_EQ(mix, referenceMix(frames, mixer, true));
}

TEST_F(CliTest, AnImportThatCannotBeReadNamesTheFileAndChangesNothing)
{
    const std::vector<int16_t> frames = noiseFrames(2, 1000);
    const std::string file = makeRecording("song.ovw", 2, Rate, frames);
    writeBytes(cli.path("noise.wav"), std::vector<uint8_t>(4000, 0x5a));
    const std::vector<uint8_t> before = readBytes(file);

    const Result result = cli.run({"import", file, cli.path("noise.wav"), "--track", "1"});

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(cli.path("noise.wav")), std::string::npos) << result.err;
    EXPECT_EQ(readBytes(file), before);
}

// The MP3 decoder beneath the sound file library writes its own notes on a damaged stream
// ("Trying to resync..."); they reach standard error only with --verbose.
TEST_F(CliTest, TheDecodersOwnNotesOnADamagedMp3ComeOnlyWithVerbose)
{
    const std::string file = makeRecording("song.ovw", 2, Rate, noiseFrames(2, 3 * Rate));
    const std::string mp3 = cli.path("damaged.mp3");
    ok({"mixdown", file, mp3});
    std::vector<uint8_t> bytes = readBytes(mp3);
    ASSERT_GT(bytes.size(), 6000u);
    uint32_t seed = 11;
    std::vector<uint8_t> junk(3000);
    for (uint8_t &b : junk) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    bytes.insert(bytes.begin() + 5000, junk.begin(), junk.end());
    writeBytes(mp3, bytes);
    const std::string copy = makeRecording("copy.ovw", 2, Rate);

    const Result quiet = cli.run({"import", copy, mp3, "--track", "1"});
    const Result verbose = cli.run({"--verbose", "import", copy, mp3, "--track", "1"});

    EXPECT_EQ(quiet.exitCode, 2);
    EXPECT_TRUE(quiet.err.starts_with("tamrix-cli: Cannot import: reading " + mp3)) << quiet.err;
    EXPECT_EQ(std::ranges::count(quiet.err, '\n'), 1) << quiet.err;
    EXPECT_GT(std::ranges::count(verbose.err, '\n'), 1) << verbose.err;
    EXPECT_NE(verbose.err.find(quiet.err), std::string::npos) << verbose.err;
}

// A mixdown or export killed on the way leaves its hidden part file; the next run of the same
// output removes it.
TEST_F(CliTest, PartsLeftByAKilledRunAreRemovedByTheNextRunOfTheSameOutput)
{
    const std::string file = makeRecording("song.ovw", 2, Rate, noiseFrames(2, 1000));
    const pid_t killed = ::fork();
    if (killed == 0) {
        ::_exit(0);
    }
    ::waitpid(killed, nullptr, 0);
    const struct
    {
        const char *output;
        std::vector<std::string> args;
    } cases[] = {
        {"mix.pcm", {"mixdown", file, cli.path("mix.pcm")}},
        {"mix.mp3", {"mixdown", file, cli.path("mix.mp3")}},
        {"song-track1.flac", {"export", file, cli.dir().string(), "--format", "flac"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const std::string left
            = cli.path("." + std::string(c.output) + "." + std::to_string(killed) + "-0.part");
        writeBytes(left, std::vector<uint8_t>(100, 1));

        ok(c.args);

        EXPECT_FALSE(std::filesystem::exists(left));
        EXPECT_TRUE(std::filesystem::exists(cli.path(c.output)));
    }
}

// Reads `count` frames from `first` on (counted from 0) of a sound file, checking its shape.
std::vector<int16_t> readSoundFrames(const std::string &path, int64_t first, int64_t count,
                                     int format, int64_t frames, int channels)
{
    SF_INFO info {};
    SNDFILE *sound = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(sound, nullptr) << path << ": " << sf_strerror(nullptr);
    if (sound == nullptr) {
        return {};
    }
    EXPECT_EQ(info.format, format);
    EXPECT_EQ(info.frames, frames);
    EXPECT_EQ(info.channels, channels);
    std::vector<int16_t> samples(size_t(count * info.channels));
    EXPECT_EQ(sf_seek(sound, first, SEEK_SET), first);
    EXPECT_EQ(sf_readf_short(sound, samples.data(), count), count);
    sf_close(sound);
    return samples;
}

// A WAV file's sizes are 32 bits: outputs past 4 GiB are RF64, and their last frames, beyond
// 4 GiB, read back where they belong. The recording is sparse and the outputs' long silence
// becomes holes, so next to nothing is written.
TEST_F(CliTest, WavOutputsPastFourGiBAreRf64AndReadBackWhole)
{
    constexpr int LongRate = 44100;
    constexpr int64_t Frames = int64_t {48800} * LongRate; // its one track alone is past 4 GiB
    constexpr int64_t Marked = LongRate / 100; // the last 0.01 s of each output
    const std::string file = makeRecording("long.ovw", 1, LongRate);
    ok({"set", file, "--playback-mode", "stereo"});
    std::filesystem::resize_file(file, size_t(SampleRegionOffset + Frames * 2));
    struct stat status
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    if (status.st_blocks * 512 > status.st_size / 2) {
        GTEST_SKIP() << "this file system makes no holes";
    }
    std::vector<int16_t> marks(static_cast<size_t>(Marked));
    for (size_t i = 0; i < marks.size(); ++i) {
        marks[i] = int16_t(1000 + 50 * int(i));
    }
    const auto markFramesBefore = [&](int64_t end) {
        const int fd = ::open(file.c_str(), O_WRONLY);
        const auto bytes = ssize_t(marks.size() * 2);
        EXPECT_EQ(
            ::pwrite(fd, marks.data(), size_t(bytes), SampleRegionOffset + (end - Marked) * 2),
            bytes);
        ::close(fd);
    };

    // A track's own file holds the whole recording.
    markFramesBefore(Frames);
    ok({"export", file, cli.dir().string(), "--track", "1"});
    EXPECT_EQ(readSoundFrames(cli.path("long-track1.wav"), Frames - Marked, Marked,
                              SF_FORMAT_RF64 | SF_FORMAT_PCM_16, Frames, 1),
              marks);
    std::filesystem::remove(cli.path("long-track1.wav"));

    // A mixdown of 24 bits in stereo passes 4 GiB well before that; its last frames are the
    // same frames mixed on their own.
    const int64_t stop = int64_t {16300} * LongRate;
    markFramesBefore(stop);
    ok({"mixdown", file, cli.path("mix.wav"), "--stop", "16300", "--bits", "24"});
    ok({"mixdown", file, cli.path("alone.wav"), "--start", "16299.99", "--stop", "16300", "--bits",
        "24"});
    EXPECT_EQ(readSoundFrames(cli.path("mix.wav"), stop - Marked, Marked,
                              SF_FORMAT_RF64 | SF_FORMAT_PCM_24, stop, 2),
              readSoundFrames(cli.path("alone.wav"), 0, Marked, SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                              Marked, 2));
    std::filesystem::remove(cli.path("mix.wav"));
}

} // namespace
} // namespace clitest
