// Sound files in and out from the command line: tracks exported and imported back, an import
// from a second on, and a 24-bit WAV mixdown.

#include "CliTestSupport.h"

#include <sndfile.h>

#include <filesystem>

namespace clitest {
namespace {

constexpr int Rate = 22050;

// Frames of `tracks` tracks, different on every track and frame.
std::vector<int16_t> pattern(int tracks, int frames)
{
    std::vector<int16_t> samples(size_t(tracks * frames));
    uint32_t seed = 5;
    for (int16_t &s : samples) {
        // Unsigned arithmetic wraps modulo 2^32, so the fixed seed repeats the same samples from
        // run to run. The upper 16 bits are kept because the low bits of such a generator cycle
        // quickly.
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(seed >> 16);
    }
    return samples;
}

TEST_F(CliTest, TracksExportedAndImportedBackAreTheSameSamples)
{
    const std::vector<int16_t> frames = pattern(3, 50000);
    const std::string file = makeRecording("song.ovw", 3, Rate, frames);
    // Track 2 is switched off, so the export skips it: the expected output names files for tracks
    // 1 and 3 alone.
    ok({"set", file, "--track", "1", "--play", "on", "--track", "2", "--play", "off", "--track",
        "3", "--play", "on"});
    std::filesystem::create_directory(cli.path("stems"));

    EXPECT_EQ(ok({"export", file, cli.path("stems"), "--format", "flac"}),
              cli.path("stems") + "/song-track1.flac\n" + cli.path("stems")
                  + "/song-track3.flac\nExport Completed\n");
    const std::string copy = makeRecording("copy.ovw", 3, Rate);
    // Track 3's sound goes to track 2, and further down track 1's goes to track 3, so a mix-up of
    // source and target numbers would show.
    EXPECT_EQ(ok({"import", copy, cli.path("stems/song-track3.flac"), "--track", "2"}),
              "Import Completed\n");
    // From half a second on: the recording grows by that much silence before the sound.
    EXPECT_EQ(
        ok({"import", copy, cli.path("stems/song-track1.flac"), "--track", "3", "--at", "0.5"}),
        "Import Completed\n");

    const std::vector<int16_t> back = readFrames(copy);
    const size_t offset = Rate / 2;
    // Half a second at 22050 Hz is 11025 frames, so the second import ends at frame 61025, and
    // three interleaved tracks make 183075 samples.
    ASSERT_EQ(back.size(), (50000 + offset) * 3);
    std::vector<int16_t> expected2 = track(frames, 3, 3);
    // Tracks share one length, so track 2 ends in 11025 frames of silence once the import on track
    // 3 has grown the recording.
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
    const std::vector<int16_t> frames = pattern(2, 30000);
    const std::string file = makeRecording("song.ovw", 2, Rate, frames);
    ok({"set", file, "--track", "1", "--volume", "100", "--pan", "-32", "--track", "2", "--volume",
        "200", "--pan", "10"});
    const std::string out = cli.path("mix.wav");

    EXPECT_EQ(ok({"mixdown", file, out, "--bits", "24"}), "Mixing Completed\n");

    SF_INFO info {};
    SNDFILE *sound = sf_open(out.c_str(), SFM_READ, &info);
    // With no handle to ask, sf_strerror(nullptr) tells why the open failed.
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(info.samplerate, Rate);
    std::vector<int16_t> mix(size_t(info.frames * info.channels));
    // sf_readf_short counts frames, not samples, hence a buffer of frames times channels. It
    // converts the 24-bit samples to 16 bits, the width of the reference mix.
    sf_readf_short(sound, mix.data(), info.frames);
    sf_close(sound);
    const std::vector<TrackMix> mixer {{true, gainsFor(100, -32, 2)}, {true, gainsFor(200, 10, 2)}};
    EXPECT_EQ(mix, referenceMix(frames, mixer, true));
}

TEST_F(CliTest, AnImportThatCannotBeReadNamesTheFileAndChangesNothing)
{
    const std::vector<int16_t> frames = pattern(2, 1000);
    const std::string file = makeRecording("song.ovw", 2, Rate, frames);
    // A run of equal bytes has no RIFF header, so this is no WAV file in spite of its name.
    writeBytes(cli.path("noise.wav"), std::vector<uint8_t>(4000, 0x5a));
    const std::vector<uint8_t> before = readBytes(file);

    const Result result = cli.run({"import", file, cli.path("noise.wav"), "--track", "1"});

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(cli.path("noise.wav")), std::string::npos) << result.err;
    EXPECT_EQ(readBytes(file), before);
}

} // namespace
} // namespace clitest
