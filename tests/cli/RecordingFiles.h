#pragma once

// Small recording files for the tests: samples written straight into the file format, header
// fields patched to damage a file, samples read back, and the mix a mixdown must produce.

#include <cstdint>
#include <string>
#include <vector>

namespace clitest {

constexpr int64_t SampleRegionOffset = 3000;

std::vector<uint8_t> readBytes(const std::string &path);
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes);
void patchInt32(const std::string &path, size_t offset, int32_t value);
void patchInt16(const std::string &path, size_t offset, int16_t value);

// Frames of all tracks, interleaved as the file holds them, from the sample region on.
std::vector<int16_t> readFrames(const std::string &path);
// Replaces the sample region by these interleaved frames.
void writeFrames(const std::string &path, const std::vector<int16_t> &frames);
std::vector<int16_t> track(const std::vector<int16_t> &frames, int frameSize, int trackNo);
std::vector<int16_t> readRaw(const std::string &path);
// Frames of `tracks` tracks of full-scale noise, different on every track and frame, which no
// encoder squeezes much.
std::vector<int16_t> noiseFrames(int tracks, int64_t frames);

// The gains a track's volume and pan give in a recording of `tracks` tracks (two or more).
struct Gains
{
    int16_t left;
    int16_t right;
};
Gains gainsFor(int volume, int pan, int tracks);

// What the mixdown must write: per frame the sum of sample × gain over the playback tracks,
// divided by 32768 rounding down, clipped; stereo frames left then right.
struct TrackMix
{
    bool play;
    Gains gains;
};
std::vector<int16_t> referenceMix(const std::vector<int16_t> &frames,
                                  const std::vector<TrackMix> &tracks, bool stereo);

} // namespace clitest
