#include "WavFile.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

constexpr uint64_t MaxReadBytes = 1ull << 30;
constexpr uint32_t HeaderBytes = 44;
constexpr uint64_t MaxDataBytes = std::numeric_limits<uint32_t>::max() - HeaderBytes;
constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatExtensible = 0xFFFE;

uint16_t le16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
        | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void put16(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

bool readAll(const std::string &path, std::vector<unsigned char> &bytes, std::string &error)
{
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    if (code) {
        error = "cannot read " + path + ": " + code.message();
        return false;
    }
    if (size > MaxReadBytes) {
        error = path + " is larger than 1 GiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(size);
    if (!in
        || !in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size))) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// Checks the "fmt " chunk; fills channels and rate.
bool readFormat(const unsigned char *chunk, uint32_t size, WavSound &sound, std::string &error)
{
    if (size < 16) {
        error = "its format chunk is too short";
        return false;
    }
    uint16_t tag = le16(chunk);
    if (tag == FormatExtensible && size >= 26)
        tag = le16(chunk + 24); // the sub-format's first two bytes are the plain format tag
    sound.channels = le16(chunk + 2);
    sound.rate = le32(chunk + 4);
    const uint16_t bits = le16(chunk + 14);
    if (tag != FormatPcm || bits != 16 || (sound.channels != 1 && sound.channels != 2)
        || sound.rate == 0) {
        error = "it is not 16-bit PCM, mono or stereo";
        return false;
    }
    return true;
}

} // namespace

std::optional<WavSound> readWav(const std::string &path, std::string &error)
{
    std::vector<unsigned char> bytes;
    if (!readAll(path, bytes, error))
        return std::nullopt;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0
        || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + " is not a WAV file";
        return std::nullopt;
    }
    WavSound sound;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char *chunk = bytes.data() + at;
        const uint64_t available = bytes.size() - at - 8;
        // Files written while streaming may claim more data than they hold.
        const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(le32(chunk + 4), available));
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!readFormat(chunk + 8, size, sound, error)) {
                error = path + ": " + error;
                return std::nullopt;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                break;
            sound.samples.resize(size / 2 / sound.channels * sound.channels);
            std::memcpy(sound.samples.data(), chunk + 8, sound.samples.size() * 2);
            for (int16_t &sample : sound.samples) // the file is little-endian
                sample = static_cast<int16_t>(le16(reinterpret_cast<unsigned char *>(&sample)));
            return sound;
        }
        at += 8 + static_cast<uint64_t>(size) + (size & 1);
    }
    error = path + " has no format chunk before its data";
    return std::nullopt;
}

std::optional<WavWriter> WavWriter::create(const std::string &path, uint16_t channels,
                                           uint32_t rate, uint16_t bitsPerSample,
                                           std::string &error)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot create " + path;
        return std::nullopt;
    }
    std::array<unsigned char, HeaderBytes> header {};
    const uint16_t blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    std::memcpy(header.data(), "RIFF", 4);
    put32(header.data() + 4, HeaderBytes - 8);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(header.data() + 16, 16);
    put16(header.data() + 20, FormatPcm);
    put16(header.data() + 22, channels);
    put32(header.data() + 24, rate);
    put32(header.data() + 28, rate * blockAlign);
    put16(header.data() + 32, blockAlign);
    put16(header.data() + 34, bitsPerSample);
    std::memcpy(header.data() + 36, "data", 4);
    if (!file.write(reinterpret_cast<const char *>(header.data()), header.size())) {
        error = "cannot write " + path;
        return std::nullopt;
    }
    return WavWriter(std::move(file));
}

WavWriter::~WavWriter()
{
    if (file_.is_open())
        finish();
}

bool WavWriter::append(const void *data, size_t bytes)
{
    if (failed_ || !file_.is_open())
        return false;
    if (dataBytes_ + bytes > MaxDataBytes) {
        failed_ = true;
        return false;
    }
    failed_ = !file_.write(static_cast<const char *>(data), static_cast<std::streamsize>(bytes));
    if (!failed_)
        dataBytes_ += bytes;
    return !failed_;
}

bool WavWriter::finish()
{
    if (!file_.is_open())
        return !failed_;
    const uint64_t pad = dataBytes_ & 1; // RIFF chunks keep an even length
    if (pad)
        file_.put('\0');
    unsigned char size[4];
    put32(size, static_cast<uint32_t>(HeaderBytes - 8 + dataBytes_ + pad));
    file_.seekp(4);
    file_.write(reinterpret_cast<const char *>(size), 4);
    put32(size, static_cast<uint32_t>(dataBytes_));
    file_.seekp(40);
    file_.write(reinterpret_cast<const char *>(size), 4);
    file_.close();
    failed_ = failed_ || file_.fail();
    return !failed_;
}
