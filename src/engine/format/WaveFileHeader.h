#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The header at the start of every recording file. On disk it is 1354 bytes of little-endian
// fields at fixed offsets; it is always encoded and decoded field by field, so the layout of this
// struct in memory never matters.
struct WaveFileHeader
{
    static constexpr std::size_t Size = 1354;
    static constexpr int TrackEntries = 64;
    static constexpr std::size_t TextBytes = 256;
    static constexpr std::size_t SignatureBytes = 20;

    using Bytes = std::array<uint8_t, Size>;
    using Text = std::array<uint8_t, TextBytes>;

    std::array<uint8_t, SignatureBytes> Signature {};
    int32_t NoOfTracks = 0;
    int32_t SampleRate = 0;
    int32_t Reserved1 = 0;
    int32_t BufferFigure = 0;
    int32_t RecordMode = 0;
    int32_t PlaybackMode = 0;
    int32_t FrameSize = 0;
    int32_t StartFrame = 0;
    int32_t EndFrame = 0;
    double DateCreated = 0.0; // days since 30 December 1899, the fraction the time of day
    std::array<uint8_t, 8> Reserved2 {}; // kept byte for byte, never interpreted
    Text Title {}; // Windows-1252, padded with spaces
    Text Author {};
    // Track t is entry t - 1.
    std::array<int32_t, TrackEntries> TrackPlaybackVolume {};
    std::array<int32_t, TrackEntries> TrackPlaybackPan {};
    std::array<int16_t, TrackEntries> TrackRecordSetting {}; // -1 true, 0 false
    std::array<int16_t, TrackEntries> TrackPlaybackSetting {};
    int16_t ProtectTab = 0;

    Bytes toBytes() const;
    static WaveFileHeader fromBytes(std::span<const uint8_t, Size> bytes);
};

// Byte offsets of the fields in the file.
namespace HeaderOffset {
constexpr std::size_t Signature = 0;
constexpr std::size_t NoOfTracks = 20;
constexpr std::size_t SampleRate = 24;
constexpr std::size_t Reserved1 = 28;
constexpr std::size_t BufferFigure = 32;
constexpr std::size_t RecordMode = 36;
constexpr std::size_t PlaybackMode = 40;
constexpr std::size_t FrameSize = 44;
constexpr std::size_t StartFrame = 48;
constexpr std::size_t EndFrame = 52;
constexpr std::size_t DateCreated = 56;
constexpr std::size_t Reserved2 = 64;
constexpr std::size_t Title = 72;
constexpr std::size_t Author = 328;
constexpr std::size_t TrackPlaybackVolume = 584;
constexpr std::size_t TrackPlaybackPan = 840;
constexpr std::size_t TrackRecordSetting = 1096;
constexpr std::size_t TrackPlaybackSetting = 1224;
constexpr std::size_t ProtectTab = 1352;
} // namespace HeaderOffset

// The signature every recording file starts with, derived from a fixed text by a fixed step so
// that it is the same on every machine and in every run.
std::array<uint8_t, WaveFileHeader::SignatureBytes> deriveSignature();

// The file's 16-bit Boolean for a flag held as a wider integer: any non-zero value is true (-1).
constexpr int16_t fileBoolean(int64_t value)
{
    return value != 0 ? int16_t {-1} : int16_t {0};
}
