#pragma once

#include "wave/WaveService.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A wave header with its own data, kept together so tests can hold many in a vector without
// moving the data the header points at.
struct HeaderBuffer
{
    explicit HeaderBuffer(size_t bytes)
        : data(bytes)
    {
        header.lpData = data.data();
        header.dwBufferLength = static_cast<uint32_t>(bytes);
    }
    HeaderBuffer(const HeaderBuffer &) = delete;
    HeaderBuffer &operator=(const HeaderBuffer &) = delete;

    uint32_t flags() const { return header.dwFlags.load(); }
    uint32_t recorded() const { return header.dwBytesRecorded.load(); }
    bool done() const { return (flags() & WHDR_DONE) != 0; }

    // Fills the data with 16-bit samples first, first + 1, ...
    void fillRamp(int16_t first)
    {
        for (size_t i = 0; i < data.size() / 2; ++i) {
            const int16_t value = static_cast<int16_t>(first + static_cast<int16_t>(i));
            std::memcpy(&data[i * 2], &value, 2);
        }
    }
    std::vector<int16_t> samples(size_t count) const
    {
        std::vector<int16_t> out(count);
        std::memcpy(out.data(), data.data(), count * 2);
        return out;
    }

    std::vector<char> data;
    WAVEHDR header;
};

inline WAVEFORMATEX pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits = 16)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}
