/*
 * Reads and rewrites whole recording files as byte vectors and computes the expected mix
 * independently of the tool. Samples and patched fields are little-endian whatever the host, and
 * the patch functions load the file, change the bytes in memory and write everything back. Tests
 * take gains from gainsFor() and pass them to referenceMix() for the samples to compare.
 */
#include "RecordingFiles.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace clitest {

namespace {

// Joins byte pairs, low byte first: 0x34 0x12 gives 0x1234. An odd last byte is dropped, and a
// start past the end gives no samples.
std::vector<int16_t> samplesOf(const std::vector<uint8_t> &bytes, size_t from)
{
    std::vector<int16_t> samples;
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        samples.push_back(int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8))));
    }
    return samples;
}

// C++ division truncates toward zero, so a negative sum with a remainder needs one less: -32769
// gives -1 and becomes -2.
int16_t scaled(int64_t sum)
{
    int64_t q = sum / 32768;
    if (sum % 32768 != 0 && sum < 0) {
        --q;
    }
    return int16_t(std::clamp<int64_t>(q, -32768, 32767));
}

} // namespace

std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void patchInt32(const std::string &path, size_t offset, int32_t value)
{
    std::vector<uint8_t> bytes = readBytes(path);
    for (size_t i = 0; i < 4; ++i) {
        // at() throws when the field runs past the end, before the file is written, so a bad
        // offset leaves it unchanged.
        bytes.at(offset + i) = uint8_t(uint32_t(value) >> (8 * i));
    }
    writeBytes(path, bytes);
}

void patchInt16(const std::string &path, size_t offset, int16_t value)
{
    std::vector<uint8_t> bytes = readBytes(path);
    bytes.at(offset) = uint8_t(uint16_t(value));
    bytes.at(offset + 1) = uint8_t(uint16_t(value) >> 8);
    writeBytes(path, bytes);
}

std::vector<int16_t> readFrames(const std::string &path)
{
    return samplesOf(readBytes(path), SampleRegionOffset);
}

void writeFrames(const std::string &path, const std::vector<int16_t> &frames)
{
    std::vector<uint8_t> bytes = readBytes(path);
    // Cuts off the old samples and keeps the header bytes, or pads a shorter file with zeros up to
    // the sample region.
    bytes.resize(SampleRegionOffset, 0);
    for (int16_t sample : frames) {
        bytes.push_back(uint8_t(uint16_t(sample)));
        bytes.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    writeBytes(path, bytes);
}

std::vector<int16_t> track(const std::vector<int16_t> &frames, int frameSize, int trackNo)
{
    std::vector<int16_t> samples;
    // Track numbers start at 1: track 2 of 4 takes indexes 1, 5, 9 and so on.
    for (size_t i = size_t(trackNo - 1); i < frames.size(); i += size_t(frameSize)) {
        samples.push_back(frames[i]);
    }
    return samples;
}

std::vector<int16_t> readRaw(const std::string &path)
{
    return samplesOf(readBytes(path), 0);
}

std::vector<int16_t> noiseFrames(int tracks, int64_t frames)
{
    std::vector<int16_t> samples(size_t(tracks * frames));
    uint32_t seed = 5;
    for (int16_t &s : samples) {
        // The fixed seed makes every run produce the same noise. The upper 16 bits are used
        // because the low bits of such a generator repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(seed >> 16);
    }
    return samples;
}

// A higher volume number means a quieter track. Volume 40 and pan -20 in 4 tracks give level 216,
// left (216 * 52 - 1) / 2 = 5615 and right (216 * 12 - 1) / 2 = 1295.
Gains gainsFor(int volume, int pan, int tracks)
{
    const int half = tracks / 2;
    const int level = 256 - volume;
    return {int16_t((level * (32 - pan) - 1) / half), int16_t((level * (32 + pan) - 1) / half)};
}

// The number of entries in `tracks` is the frame size, so it must not be zero; an incomplete last
// frame is ignored.
std::vector<int16_t> referenceMix(const std::vector<int16_t> &frames,
                                  const std::vector<TrackMix> &tracks, bool stereo)
{
    const size_t frameSize = tracks.size();
    const auto side = [&](size_t first, auto gainOf) {
        int64_t sum = 0;
        for (size_t t = 0; t < frameSize; ++t) {
            if (tracks[t].play) {
                sum += int64_t {frames[first + t]} * gainOf(tracks[t].gains);
            }
        }
        return scaled(sum);
    };
    std::vector<int16_t> mix;
    for (size_t f = 0; f + frameSize <= frames.size(); f += frameSize) {
        if (stereo) {
            mix.push_back(side(f, [](Gains g) { return g.left; }));
            mix.push_back(side(f, [](Gains g) { return g.right; }));
        } else {
            // Mono adds the gains before the one rounding, which can differ from adding two
            // rounded sides.
            mix.push_back(side(f, [](Gains g) { return int16_t(g.left + g.right); }));
        }
    }
    return mix;
}

} // namespace clitest
