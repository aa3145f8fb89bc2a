#pragma once

#include "engine/undo/Crc32.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The journal's files are little-endian fields, each piece sealed with a CRC-32 of what came
// before it in that piece.

class Encoder
{
public:
    template<typename T> void put(T value)
    {
        for (size_t i = 0; i < sizeof(T); ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
        }
    }
    void put(std::span<const uint8_t> raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }
    void seal() { put(crc32(bytes)); }

    std::vector<uint8_t> bytes;
};

// Reads fields of a piece whose size the caller has made sure of.
class Decoder
{
public:
    explicit Decoder(std::span<const uint8_t> bytes)
        : bytes_(bytes)
    {
    }
    template<typename T> T get()
    {
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            value |= uint64_t {bytes_[at_ + i]} << (8 * i);
        }
        at_ += sizeof(T);
        return static_cast<T>(value);
    }
    void get(std::span<uint8_t> raw)
    {
        std::copy_n(bytes_.begin() + std::ptrdiff_t(at_), raw.size(), raw.begin());
        at_ += raw.size();
    }
    // The checksum at the end matches what came before it.
    bool sealed() const
    {
        const auto body = bytes_.first(bytes_.size() - 4);
        return Decoder(bytes_.last(4)).get<uint32_t>() == crc32(body);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};
