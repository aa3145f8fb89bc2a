#pragma once

// Recordings and sound files for the tests of the import and the stem export.

#include "EngineTestSupport.h"
#include "RunTestSupport.h"
#include "soundfile/SoundFileReader.h"
#include "soundfile/SoundFileWriter.h"

#include <cmath>
#include <numbers>

namespace soundtest {

// Interleaved frames of a sine on each channel, hz[c] on channel c.
inline std::vector<int16_t> sine(const std::vector<double> &hz, int rateHz, size_t frames,
                                 double amplitude)
{
    std::vector<int16_t> samples(frames * hz.size());
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < hz.size(); ++c) {
            samples[f * hz.size() + c] = int16_t(std::lround(
                amplitude * std::sin(2 * std::numbers::pi * hz[c] * double(f) / rateHz)));
        }
    }
    return samples;
}

// Writes a sound file of the type its name asks for; the error, or "" when it was written.
inline std::string writeSound(const std::string &path, int channels, int rateHz,
                              const std::vector<int16_t> &samples)
{
    std::string error;
    auto writer
        = SoundFileWriter::create(path, *soundFileTypeFor(path), channels, rateHz, {}, error);
    if (!writer || !writer->writeFrames(samples.data(), samples.size() / size_t(channels))) {
        return writer ? "the write failed" : error;
    }
    return writer->commit(error) ? "" : error;
}

// The samples of a sound file at its own rate.
inline std::vector<int16_t> readSound(const std::string &path)
{
    std::string error;
    auto reader = SoundFileReader::open(path, 0, error);
    EXPECT_TRUE(reader) << error;
    std::vector<int16_t> samples;
    if (!reader) {
        return samples;
    }
    std::vector<int16_t> block(4096 * size_t(reader->channels()));
    while (const size_t got = reader->readFrames(block.data(), 4096)) {
        samples.insert(samples.end(), block.begin(),
                       block.begin() + std::ptrdiff_t(got * size_t(reader->channels())));
    }
    return samples;
}

// The samples of a recording, read back from its file.
inline runtest::Samples recordingSamples(const std::string &path, int tracks)
{
    const std::vector<uint8_t> bytes = readAll(path);
    runtest::Samples samples {tracks, {}};
    const size_t sampleBytes = bytes.size() > 3000 ? bytes.size() - 3000 : 0;
    samples.data.resize(sampleBytes / 2);
    std::memcpy(samples.data.data(), bytes.data() + 3000, samples.data.size() * 2);
    return samples;
}

// One track of a recording, frames [first, first + count) counted from 1.
inline std::vector<int16_t> trackSamples(const runtest::Samples &samples, int track, int64_t first,
                                         int64_t count)
{
    std::vector<int16_t> out;
    for (int64_t f = first; f < first + count; ++f) {
        out.push_back(samples.at(f, track));
    }
    return out;
}

inline double rms(const std::vector<int16_t> &x, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        sum += double(x[i]) * x[i];
    }
    return std::sqrt(sum / double(to - from));
}

// The largest distance of x[from, to) from the sine at `hz` that fits it best (least squares
// over a sine and a cosine): small when x is that tone and nothing else, large at a click, a
// lost or repeated sample, or another frequency.
inline double largestDeviationFromSine(const std::vector<int16_t> &x, size_t from, size_t to,
                                       double hz, int rateHz)
{
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t n = from; n < to; ++n) {
        const double phase = 2 * std::numbers::pi * hz * double(n) / rateHz;
        const double s = std::sin(phase), c = std::cos(phase);
        ss += s * s, cc += c * c, sc += s * c, xs += x[n] * s, xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double worst = 0;
    for (size_t n = from; n < to; ++n) {
        const double phase = 2 * std::numbers::pi * hz * double(n) / rateHz;
        worst = std::max(worst, std::abs(x[n] - a * std::sin(phase) - b * std::cos(phase)));
    }
    return worst;
}

} // namespace soundtest
