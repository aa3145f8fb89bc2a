// Positions given in seconds land on their exact frame, also far past 2^30 frames (6.7 hours at
// 44100 Hz), where one step of the engine's position scale used to span more than a frame. The
// recording is a sparse file of 7.6 hours with marked frames around each position, so a mixdown
// from there shows exactly where it began.

#include "CliTestSupport.h"

#include "soundfile/SoundFileType.h"

#include <sndfile.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace clitest {
namespace {

constexpr int Rate = 44100;
constexpr int64_t LengthFrames = int64_t {27400} * Rate;
constexpr int64_t Before = 8; // marked frames before the position
constexpr int64_t Marked = 40100; // a mixdown pass is 40000 frames

// Track 1 of frame f holds a value its neighbours do not share, even after the mix's gain.
int16_t marker(int64_t f)
{
    return int16_t((f % 1000) * 30);
}

// Marks frames first to first + count - 1 (counted from 0) of a two-track recording.
std::vector<int16_t> markFrames(const std::string &file, int64_t first, int64_t count)
{
    std::vector<int16_t> frames;
    for (int64_t f = first; f < first + count; ++f) {
        frames.insert(frames.end(), {marker(f), 0});
    }
    const int fd = ::open(file.c_str(), O_WRONLY);
    const auto bytes = ssize_t(frames.size() * sizeof(int16_t));
    EXPECT_EQ(::pwrite(fd, frames.data(), size_t(bytes), SampleRegionOffset + first * 4), bytes);
    ::close(fd);
    return frames;
}

TEST_F(CliTest, StartPositionsLandOnTheirExactFrameInLongRecordings)
{
    const std::string file = makeRecording("long.ovw", 2, Rate);
    std::filesystem::resize_file(file, size_t(SampleRegionOffset + LengthFrames * 4));
    ok({"set", file, "--track", "1", "--volume", "0", "--pan", "0", "--track", "2", "--play",
        "off"});
    const std::vector<TrackMix> mixer {{true, gainsFor(0, 0, 2)}, {false, gainsFor(0, 0, 2)}};
    const struct
    {
        const char *start;
        const char *stop; // a second later, where the mixdown ends
        int64_t frame; // counted from 0
    } cases[] = {
        {"27389", "27390", int64_t {27389} * Rate},
        {"27389.00002", "27390", int64_t {27389} * Rate + 1}, // 0.88 of a frame past
        {"27388.99999", "27390", int64_t {27389} * Rate}, // 0.44 of a frame before
        {"27000.5", "27001.5", int64_t {27000} * Rate + Rate / 2},
        {"25000.01", "25001", int64_t {25000} * Rate + 441},
        {"0.25", "1.25", Rate / 4},
    };
    const std::string out = cli.path("out.pcm");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        const std::vector<int16_t> frames = markFrames(file, c.frame - Before, Marked);
        const std::vector<int16_t> expected = referenceMix(frames, mixer, true);
        ok({"mixdown", file, out, "--start", c.start, "--stop", c.stop});
        const std::vector<int16_t> mix = readRaw(out);
        ASSERT_GE(mix.size(), size_t(2 * 1000));
        const std::vector<int16_t> from(expected.begin() + 2 * Before,
                                        expected.begin() + 2 * Before + 2 * 1000);
        EXPECT_EQ(std::vector<int16_t>(mix.begin(), mix.begin() + 2 * 1000), from);
    }
}

// Every output type ends exactly at the stop position, or at the recording's end without one,
// whatever the length of the passes the mix is made in. Opus holds 48000 Hz, so its frames are
// counted at that rate.
TEST_F(CliTest, EveryOutputEndsExactlyAtTheStopPosition)
{
    constexpr int64_t Seconds = 2;
    const std::string file = makeRecording("short.ovw", 2, Rate,
                                           std::vector<int16_t>(size_t(Seconds * Rate * 2), 300));
    const struct
    {
        const char *start;
        const char *stop;
        int64_t frames;
    } spans[] = {
        {nullptr, "0.13", Rate * 13 / 100},
        {"1", "1.2", Rate / 5},
        {"0.5", nullptr, Rate * 3 / 2},
        {"0.9", "0.91", Rate / 100},
    };
    const struct
    {
        const char *output;
        const char *exportFormat; // a track's own file in place of a mixdown
        int fileRate;
    } outputs[] = {
        {"mix.pcm", nullptr, Rate},        {"mix.wav", nullptr, Rate},
        {"mix.flac", nullptr, Rate},       {"mix.ogg", nullptr, Rate},
        {"mix.opus", nullptr, 48000},      {"mix.mp3", nullptr, Rate},
        {"short-track1.wav", "wav", Rate}, {"short-track1.ogg", "ogg", Rate},
    };
    for (const auto &span : spans) {
        for (const auto &o : outputs) {
            SCOPED_TRACE(std::string(o.output) + " from " + (span.start ? span.start : "0") + " to "
                         + (span.stop ? span.stop : "the end"));
            const std::string out = cli.path(o.output);
            std::vector<std::string> args {"mixdown", file, out};
            if (o.exportFormat) {
                args = {"export",  file, cli.dir().string(), "--format", o.exportFormat,
                        "--track", "1"};
            }
            for (const auto &[option, value] :
                 {std::pair {"--start", span.start}, std::pair {"--stop", span.stop}}) {
                if (value) {
                    args.insert(args.end(), {option, value});
                }
            }
            ok(args);
            const int channels = o.exportFormat ? 1 : 2;
            int64_t frames = int64_t(std::filesystem::file_size(out)) / (2 * channels);
            if (soundFileTypeFor(out)) {
                SF_INFO info {};
                SNDFILE *sound = sf_open(out.c_str(), SFM_READ, &info);
                ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
                sf_close(sound);
                EXPECT_EQ(info.channels, channels);
                frames = info.frames;
            }
            EXPECT_EQ(frames, span.frames * o.fileRate / Rate);
            std::filesystem::remove(out);
        }
    }
}

} // namespace
} // namespace clitest
