#pragma once

#include "soundfile/SndfileHandle.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// 16-bit PCM WAV files: the virtual sound card's file input and its recording of the output.

struct WavSound
{
    uint16_t channels = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples; // interleaved
};

// Reads a whole 16-bit PCM WAV file, mono or stereo. Returns nothing and says why in `error`
// when the file cannot be read or holds anything else.
std::optional<WavSound> readWav(const std::string &path, std::string &error);

// Writes a WAV file as data arrives; the header's sizes are filled in by finish() (or the
// destructor). Data beyond what a WAV file can hold (4 GiB) is left out. The data may arrive
// in pieces that split a frame.
class WavWriter
{
public:
    // Creates (or truncates) the file; nothing and a reason in `error` when it cannot.
    static std::optional<WavWriter> create(const std::string &path, uint16_t channels,
                                           uint32_t rate, uint16_t bitsPerSample,
                                           std::string &error);
    WavWriter(WavWriter &&) = default;
    WavWriter &operator=(WavWriter &&) = default;
    ~WavWriter();

    // False once a write failed or the file is full.
    bool append(const void *data, size_t bytes);
    // Completes the header and closes the file; false when anything went wrong on the way.
    bool finish();

    uint64_t dataBytes() const { return dataBytes_; }

private:
    WavWriter(SndfilePtr file, size_t frameBytes)
        : file_(std::move(file))
        , frameBytes_(frameBytes)
    {
    }
    bool writeFrames(const unsigned char *bytes, size_t frames);
    size_t completeFrame(const unsigned char *&data, size_t &bytes);

    SndfilePtr file_;
    size_t frameBytes_ = 0;
    std::array<unsigned char, 8> partial_ {}; // the start of a frame split between appends
    size_t partialBytes_ = 0;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
};
