#include "SoundFileSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Frequency from the rising zero crossings, interpolated between samples.
double frequencyHz(const std::vector<double> &x, int rateHz)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t n = 1; n < x.size(); ++n) {
        if (x[n - 1] < 0 && x[n] >= 0) {
            const double at = double(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (first < 0)
                first = at;
            else
                ++crossings;
            last = at;
        }
    }
    return crossings * rateHz / (last - first);
}

TEST(SoundFileReader, ConvertsTheRateWithoutClicksAtBlockJoins)
{
    TempDir dir;
    const std::string path = dir.file("tone.wav");
    constexpr double amplitude = 16384; // -6 dBFS
    ASSERT_EQ(writeSound(path, 1, 48000, sine({1000}, 48000, 48000 * 3, amplitude)), "");
    // Blocks of prime length, so the joins fall everywhere against the reader's own blocks.
    const ReadResult back = readSound(path, 44100, 997);
    ASSERT_EQ(back.error, "");
    EXPECT_NEAR(double(back.samples.size()), 44100.0 * 3, 2);
    const size_t edge = 441; // the filter rings where the tone starts and stops
    const auto x = channel(back.samples, 1, 0, edge, back.samples.size() - edge);
    EXPECT_NEAR(frequencyHz(x, 44100), 1000, 0.05);
    EXPECT_NEAR(20 * std::log10(rms(x) / (amplitude / std::sqrt(2.0))), 0.0, 0.05);
    // A tone this smooth changes its slope by at most A(2πf/fs)² per sample; a click does more.
    const double bound = amplitude * std::pow(2 * std::numbers::pi * 1000 / 44100, 2) + 4;
    double worst = 0;
    for (size_t n = 1; n + 1 < x.size(); ++n)
        worst = std::max(worst, std::abs(x[n + 1] - 2 * x[n] + x[n - 1]));
    EXPECT_LT(worst, bound);
}

// A float or 24-bit source holding a tone of half a 16-bit step: plain rounding turns it into
// silence, TPDF dither keeps it as the tone under noise.
TEST(SoundFileReader, DithersDeepSourcesDownToSixteenBits)
{
    for (const int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24}) {
        SCOPED_TRACE(subtype);
        TempDir dir;
        const std::string path = dir.file("deep.wav");
        const int frames = 48000;
        std::vector<float> tone(frames);
        for (int n = 0; n < frames; ++n)
            tone[n] = float(0.5 / 32768 * std::sin(2 * std::numbers::pi * 1000 * n / 48000.0));
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | subtype;
        {
            SndfilePtr file(sf_open(path.c_str(), SFM_WRITE, &info));
            ASSERT_TRUE(file);
            ASSERT_EQ(sf_writef_float(file.get(), tone.data(), frames), frames);
        }
        const ReadResult back = readSound(path, 48000);
        ASSERT_EQ(back.error, "");
        ASSERT_EQ(back.samples.size(), size_t(frames));
        const auto x = channel(back.samples, 1, 0, 0, frames);
        // Correlation with the tone gives its amplitude back (0.5 steps); the noise has no
        // offset and stays within a step either side.
        double amplitude = 0, mean = 0;
        for (int n = 0; n < frames; ++n) {
            amplitude += 2 * x[n] * std::sin(2 * std::numbers::pi * 1000 * n / 48000.0) / frames;
            mean += x[n] / frames;
        }
        EXPECT_NEAR(amplitude, 0.5, 0.05);
        EXPECT_NEAR(mean, 0.0, 0.02);
        EXPECT_LE(*std::max_element(x.begin(), x.end(),
                                    [](double a, double b) { return std::abs(a) < std::abs(b); }),
                  2);
    }
}

std::string wavBytes(int frames)
{
    TempDir dir;
    writeSound(dir.file("w.wav"), 2, 44100, noise(size_t(frames) * 2));
    return contents(dir.file("w.wav"));
}

std::string flacBytes(int frames)
{
    TempDir dir;
    writeSound(dir.file("f.flac"), 2, 44100, noise(size_t(frames) * 2));
    return contents(dir.file("f.flac"));
}

TEST(SoundFileReader, DamagedFilesGiveAMessageNamingTheFileAndTheReason)
{
    TempDir dir;
    const std::string wav = wavBytes(44100), flac = flacBytes(44100);
    struct Case
    {
        const char *name;
        std::string bytes; // none: made below
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"truncated.wav", wav.substr(0, wav.size() / 2), "truncated"},
        {"truncated.flac", flac.substr(0, flac.size() / 2), ""},
        {"header.wav", "RIFF\x24\0\0\0WAVX" + wav.substr(12), "not recognised"},
        {"text.flac", "just some text, not a sound file", "not recognised"},
        {"empty.wav", "", "empty"},
        {"folder.wav", "", "folder"},
        {"missing.wav", "", "No such file"},
    };
    fs::create_directory(dir.file("folder.wav"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty() || std::string(c.name) == "empty.wav")
            save(dir.file(c.name), c.bytes);
        const ReadResult back = readSound(dir.file(c.name), 44100);
        EXPECT_NE(back.error.find(dir.file(c.name)), std::string::npos) << back.error;
        EXPECT_NE(back.error.find(c.reason), std::string::npos) << back.error;
    }
}

// Decoded on a thread of its own, a source gives the frames and the failure it gives decoded in
// line: 16 bits as they are, 24 bits dithered, another rate converted, lengths of whole decoder
// blocks and of less than one, and a file cut off in the middle of its sound.
TEST(SoundFileReader, DecodedAheadGivesWhatItGivesDecodedInLine)
{
    TempDir dir;
    SoundFileWriteOptions deep;
    deep.wav24Bit = true;
    ASSERT_EQ(writeSound(dir.file("plain.wav"), 2, 44100, noise(2 * 44100)), "");
    ASSERT_EQ(writeSound(dir.file("deep.wav"), 2, 44100, noise(2 * 30000), deep), "");
    ASSERT_EQ(writeSound(dir.file("blocks.flac"), 1, 44100, noise(8192 * 3)), "");
    ASSERT_EQ(writeSound(dir.file("short.wav"), 2, 48000, noise(2 * 100)), "");
    const std::string flac = flacBytes(44100);
    save(dir.file("cut.flac"), flac.substr(0, flac.size() * 3 / 4));
    const struct
    {
        const char *name;
        int rateHz; // 0: the file's own
    } cases[] = {{"plain.wav", 0},   {"plain.wav", 48000}, {"deep.wav", 0},
                 {"blocks.flac", 0}, {"short.wav", 44100}, {"cut.flac", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rateHz));
        const ReadResult inLine = readSound(dir.file(c.name), c.rateHz, 997);
        const ReadResult ahead = readSound(dir.file(c.name), c.rateHz, 997, true);
        EXPECT_EQ(ahead.error, inLine.error);
        EXPECT_EQ(ahead.samples, inLine.samples);
        EXPECT_FALSE(inLine.samples.empty());
        EXPECT_EQ(inLine.error.empty(), std::string(c.name) != "cut.flac") << inLine.error;
    }
}

// What the virtual card needs: a file written while streaming is read as far as it goes.
TEST(SoundFileReader, ReadsATruncatedFileAsFoundWhenAsked)
{
    TempDir dir;
    const std::string wav = wavBytes(1000);
    save(dir.file("t.wav"), wav.substr(0, wav.size() - 400));
    std::string error;
    auto reader
        = SoundFileReader::open(dir.file("t.wav"), 0, error, SoundFileReader::Length::AsFound);
    ASSERT_TRUE(reader) << error;
    std::vector<int16_t> samples(2000);
    EXPECT_EQ(reader->readFrames(samples.data(), 1000), 900u);
    EXPECT_EQ(reader->error(), "");
}

} // namespace
