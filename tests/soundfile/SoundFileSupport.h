/*
 * Makes test signals, sends them through the sound file writer and reader, and measures what comes
 * back. sine and noise give interleaved 16-bit samples, writeSound puts them in a file, usually of
 * a TempDir, readSound fetches them, and channel picks out one channel as doubles for rms and
 * powerShareAt. contents and save move raw bytes instead, so a test can cut or damage a file.
 * writeSound and readSound hand back failures as text, empty on success.
 */
#pragma once

#include "soundfile/SoundFileReader.h"
#include "soundfile/SoundFileWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Owns its directory and deletes it when it goes, so a copy would lose its files with the first of
// the two.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp writes the real name over the X's in place, hence a local string it may change.
        std::string pattern = (fs::temp_directory_path() / "tamrix-soundfile-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string &name) const { return (path / name).string(); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(path))
            found.push_back(entry.path().filename().string());
        return found;
    }

    fs::path path;
};

inline std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void save(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Interleaved frames of a sine on each channel, `hz[c]` on channel c, at `amplitude` steps.
inline std::vector<int16_t> sine(const std::vector<double> &hz, int rateHz, size_t frames,
                                 double amplitude)
{
    std::vector<int16_t> samples(frames * hz.size());
    for (size_t f = 0; f < frames; ++f) {
        // At 1000 Hz and 48000 frames a second, frame 12 is a quarter period and gives the full
        // amplitude, which must fit in 16 bits.
        for (size_t c = 0; c < hz.size(); ++c)
            samples[f * hz.size() + c] = int16_t(std::lround(
                amplitude * std::sin(2 * std::numbers::pi * hz[c] * double(f) / rateHz)));
    }
    return samples;
}

inline std::vector<int16_t> noise(size_t samples, uint32_t seed = 12345)
{
    std::vector<int16_t> out(samples);
    for (auto &s : out) {
        // Unsigned arithmetic wraps, so a seed gives the same samples on each run. The upper 16
        // bits are taken, as the low bits of such a generator repeat soon.
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(seed >> 16);
    }
    return out;
}

// Writes `samples` in blocks of `blockFrames` and commits; the error, or "" on success.
inline std::string writeSound(const std::string &path, int channels, int rateHz,
                              const std::vector<int16_t> &samples,
                              const SoundFileWriteOptions &options = {}, size_t blockFrames = 4096)
{
    std::string error;
    const auto type = soundFileTypeFor(path);
    if (!type)
        return "not a sound file name";
    auto writer = SoundFileWriter::create(path, *type, channels, rateHz, options, error);
    if (!writer)
        return error;
    const size_t frames = samples.size() / size_t(channels);
    for (size_t at = 0; at < frames; at += blockFrames) {
        const size_t count = std::min(blockFrames, frames - at);
        // A failed write just ends the loop; commit runs either way and supplies the message.
        if (!writer->writeFrames(samples.data() + at * size_t(channels), count))
            break;
    }
    return writer->commit(error) ? "" : error;
}

// Samples and error can both be set: a file cut off midway can give the sound before the cut and
// then the reason.
struct ReadResult
{
    std::vector<int16_t> samples;
    int channels = 0;
    std::string error;
};

// With decodedAhead, the file is decoded on the reader's own thread.
inline ReadResult readSound(const std::string &path, int rateHz, size_t blockFrames = 1000,
                            bool decodedAhead = false)
{
    ReadResult result;
    auto reader = SoundFileReader::open(path, rateHz, result.error);
    if (!reader)
        return result;
    if (decodedAhead)
        reader->decodeAhead();
    result.channels = reader->channels();
    std::vector<int16_t> block(blockFrames * size_t(reader->channels()));
    // readFrames gives 0 at the end and on failure alike; error() tells them apart.
    size_t got;
    while ((got = reader->readFrames(block.data(), blockFrames)) > 0)
        result.samples.insert(result.samples.end(), block.begin(),
                              block.begin() + std::ptrdiff_t(got) * reader->channels());
    result.error = reader->error();
    return result;
}

// One channel of interleaved samples, frames [from, to).
inline std::vector<double> channel(const std::vector<int16_t> &samples, int channels, int c,
                                   size_t from, size_t to)
{
    std::vector<double> out;
    for (size_t f = from; f < to; ++f)
        out.push_back(samples[f * size_t(channels) + size_t(c)]);
    return out;
}

inline double rms(const std::vector<double> &x)
{
    double sum = 0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / double(x.size()));
}

// The share of the signal's power at `hz` (Goertzel, over whole periods it need not have).
inline double powerShareAt(const std::vector<double> &x, double hz, int rateHz)
{
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double phase = 2 * std::numbers::pi * hz * double(n) / rateHz;
        re += x[n] * std::cos(phase);
        im += x[n] * std::sin(phase);
    }
    // For a sine of amplitude A over whole periods, the root of re² + im² is A * n / 2, so this
    // gives A / √2, its rms, and a pure tone has a share of 1.
    const double toneRms = std::sqrt(2 * (re * re + im * im)) / double(x.size());
    const double total = rms(x);
    // Silence, and an empty x, whose rms is not a number, give 0.
    return total > 0 ? (toneRms * toneRms) / (total * total) : 0;
}
