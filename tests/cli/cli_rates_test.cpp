// Every run on a recording made at 48000 Hz, on the virtual sound card: what each run writes or
// plays is at that rate, with the samples it should hold.

#include "CliTestSupport.h"

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace clitest {
namespace {

// The recordings, the tones and the expected counts all derive from this value, but the info case
// compares with the literal text "48000 Hz", so the two must change together.
constexpr int Rate = 48000;

// The samples are interleaved, so frame f of channel c is at f * channels + c. The zero defaults
// are what a failed read hands back.
struct Sound
{
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

Sound readSound(const std::string &path)
{
    // libsndfile wants the format field zero when it opens a file for reading that describes
    // itself, hence the empty braces.
    SF_INFO info {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // A function that returns a value cannot use ASSERT, so the failure is recorded and an
        // empty Sound goes back; its rate of 0 then fails the caller's rate check as well.
        ADD_FAILURE() << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Sound sound {info.samplerate, info.channels, {}};
    sound.samples.resize(size_t(info.frames * info.channels));
    // The readf call counts frames, not samples, so the buffer must hold frames * channels values.
    sf_readf_short(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

// Writes 16-bit mono WAV, where one sample is one frame, so samples.size() serves as the frame
// count. A failed ASSERT leaves just this function, and the caller goes on.
void writeSound(const std::string &path, int rate, const std::vector<int16_t> &samples)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

std::vector<int16_t> tone(double hertz, int rate, size_t frames)
{
    std::vector<int16_t> samples(frames);
    for (size_t f = 0; f < frames; ++f) {
        // The peak of 12000 stays well inside the 16-bit range, so the rounded value always fits.
        samples[f] = int16_t(std::lround(12000 * std::sin(2 * M_PI * hertz * double(f) / rate)));
    }
    return samples;
}

// Sign changes per second of sound at `rate`: twice the frequency of a clean tone.
double crossingsPerSecond(const std::vector<int16_t> &samples, int rate)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        // Zero counts as positive, so a wave that passes through an exact 0 on its way up or down
        // gives one crossing, not two.
        crossings += (samples[i - 1] < 0) != (samples[i] < 0) ? 1 : 0;
    }
    return crossings * double(rate) / double(samples.size());
}

// Two tracks: a 500 Hz tone on track 1 for half a second, track 2 silent.
std::vector<int16_t> toneOnTrackOne()
{
    // Half a second is 24000 frames, or 250 whole periods of 96 frames each.
    const std::vector<int16_t> first = tone(500, Rate, Rate / 2);
    std::vector<int16_t> frames(2 * first.size(), 0);
    for (size_t f = 0; f < first.size(); ++f) {
        frames[2 * f] = first[f];
    }
    return frames;
}

class Rates : public CliTest
{
protected:
    // A new two-track recording "songN.ovw" each time, so no run meets another's journal.
    std::string recording(const std::vector<int16_t> &frames = {})
    {
        return makeRecording(name(), 2, Rate, frames);
    }
    // Counts up before use, so the first name is song1.ovw. Cases that need a one-track recording
    // take a name from here directly, as recording() makes two tracks.
    std::string name() { return "song" + std::to_string(++made_) + ".ovw"; }

private:
    int made_ = 0;
};

TEST_F(Rates, EveryRunKeepsTheRateOfARecordingAt48000Hz)
{
    struct Case
    {
        const char *run;
        // The checks capture the test's fixture by reference and run inside the same test, so they
        // share its folder and its name counter.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"create and info",
         [&] {
             EXPECT_EQ(field(ok({"info", recording()}), "Sample rate"), "48000 Hz");
         }},
        {"record",
         [&] {
             const std::string file = recording();
             ok({"set", file, "--record-mode", "mono", "--track", "2", "--record", "off"});
             cli.setEnv("TAMRIX_VIRTUAL_INPUT", "tone:440,1000");
             EXPECT_EQ(ok({"record", file, "--seconds", "1"}), "Recording Stopped\n");
             const std::vector<int16_t> first = track(readFrames(file), 2, 1);
             EXPECT_GE(first.size(), size_t(Rate));
             // The take may run a little past the second asked for, but must stay under 60000
             // frames.
             EXPECT_LT(first.size(), size_t(Rate * 1.25));
             // A 440 Hz tone crosses zero 880 times a second. Sound captured at 44100 Hz but
             // stored as 48000 Hz would give about 958, far outside the tolerance of 20.
             EXPECT_NEAR(crossingsPerSecond(first, Rate), 880, 20);
         }},
        {"play",
         [&] {
             const std::vector<int16_t> frames = toneOnTrackOne();
             const std::string file = recording(frames);
             ok({"set", file, "--track", "2", "--play", "off", "--playback-mode", "mono"});
             const std::string played = cli.path("played.wav");
             cli.setEnv("TAMRIX_VIRTUAL_OUTPUT", played);
             EXPECT_EQ(ok({"play", file}), "Playback Completed\n");
             const Sound sound = readSound(played);
             EXPECT_EQ(sound.rate, Rate);
             // The case sets neither volume nor pan, so these gains have to match what a new
             // recording starts with.
             const std::vector<TrackMix> mixer {{true, gainsFor(56, 0, 2)}, {false, {}}};
             const std::vector<int16_t> mix = referenceMix(frames, mixer, false);
             // The played file may be longer than the mix, so only the first mix.size() frames are
             // compared, by their first channel.
             ASSERT_GE(sound.samples.size(), mix.size() * size_t(sound.channels));
             std::vector<int16_t> left;
             for (size_t f = 0; f < mix.size(); ++f) {
                 left.push_back(sound.samples[f * size_t(sound.channels)]);
             }
             EXPECT_EQ(left, mix);
         }},
        {"overdub",
         [&] {
             const std::vector<int16_t> frames = toneOnTrackOne();
             const std::string file = recording(frames);
             // Track 1 plays without being recorded and track 2 records without being played, so
             // what lands on track 2 comes from track 1 alone.
             ok({"set", file, "--track", "1", "--record", "off", "--track", "2", "--play", "off"});
             cli.setEnv("TAMRIX_VIRTUAL_INPUT", "loopback");
             EXPECT_EQ(ok({"overdub", file}), "Editing Stopped\n");
             const std::vector<int16_t> dubbed = track(readFrames(file), 2, 2);
             const std::vector<TrackMix> mixer {{true, gainsFor(56, 0, 2)}, {false, {}}};
             // The loopback hears the left channel of the stereo mix of track 1.
             const std::vector<int16_t> mix = referenceMix(frames, mixer, true);
             std::vector<int16_t> left;
             for (size_t f = 0; f < mix.size(); f += 2) {
                 left.push_back(mix[f]);
             }
             // Equality of the whole vectors also demands the same length and no shift by even one
             // frame between what was played and what was recorded.
             EXPECT_EQ(dubbed, left);
         }},
        {"mixdown",
         [&] {
             const std::vector<int16_t> frames = noiseFrames(2, 20000);
             const std::string file = recording(frames);
             const std::string out = cli.path("mix.wav");
             EXPECT_EQ(ok({"mixdown", file, out}), "Mixing Completed\n");
             const Sound sound = readSound(out);
             EXPECT_EQ(sound.rate, Rate);
             const std::vector<TrackMix> mixer {{true, gainsFor(56, 0, 2)},
                                                {true, gainsFor(56, 0, 2)}};
             EXPECT_EQ(sound.samples, referenceMix(frames, mixer, true));
         }},
        {"export and import back",
         [&] {
             const std::vector<int16_t> frames = noiseFrames(2, 20000);
             const std::string file = recording(frames);
             std::filesystem::create_directory(cli.path("stems"));
             const std::string listed
                 = ok({"export", file, cli.path("stems"), "--format", "flac", "--track", "2"});
             // The first line the export prints is used as the path of the file it wrote.
             const std::string stem = listed.substr(0, listed.find('\n'));
             EXPECT_EQ(readSound(stem).rate, Rate);
             const std::string copy = makeRecording(name(), 1, Rate);
             ok({"import", copy, stem, "--track", "1"});
             // FLAC is lossless and the rates agree, so the track must come back sample for
             // sample.
             EXPECT_EQ(readFrames(copy), track(frames, 2, 2));
         }},
        {"import at another rate",
         [&] {
             // Two seconds at 44100 Hz are two seconds at 48000 Hz, at the same pitch.
             const std::string sound = cli.path("tone.wav");
             writeSound(sound, 44100, tone(1000, 44100, 2 * 44100));
             const std::string copy = makeRecording(name(), 1, Rate);
             ok({"import", copy, sound, "--track", "1"});
             const std::vector<int16_t> back = readFrames(copy);
             // 88200 frames at 44100 Hz become 96000 at 48000 Hz, give or take 2. Without
             // conversion the count would stay 88200 and the crossings would rise to about 2177 a
             // second.
             EXPECT_NEAR(double(back.size()), 2.0 * Rate, 2);
             EXPECT_NEAR(crossingsPerSecond(back, Rate), 2000, 4);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.run);
        // A failed ASSERT inside a check returns from that lambda only, so the later cases still
        // run, and the trace names the one that failed.
        c.check();
    }
}

} // namespace
} // namespace clitest
