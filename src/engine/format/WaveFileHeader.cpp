/*
 * Turns a recording's header into its 1354 bytes on disk and back, and derives the signature.
 * toBytes and fromBytes go through the same fields at the same HeaderOffset positions, one with
 * Writer, the other with Reader, so a field added or moved has to change in both. Integers are
 * taken apart and joined by shifts, which keeps the file little-endian whatever the machine.
 * Neither direction judges values: fromBytes copies the signature without comparing it, and
 * toBytes writes whatever Signature holds, which is zeros in a fresh header.
 */
#include "engine/format/WaveFileHeader.h"

#include <bit>
#include <string_view>

namespace {

// Puts values into a buffer it does not own. The caller keeps offset plus width within Size; the
// last field, ProtectTab, ends at 1352 + 2 = 1354.
class Writer
{
public:
    explicit Writer(WaveFileHeader::Bytes &bytes)
        : bytes_(bytes)
    {
    }

    void u8s(std::size_t offset, std::span<const uint8_t> values)
    {
        for (std::size_t i = 0; i < values.size(); ++i) {
            bytes_[offset + i] = values[i];
        }
    }
    void u64(std::size_t offset, uint64_t value)
    {
        for (std::size_t i = 0; i < 8; ++i) {
            bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    void i32(std::size_t offset, int32_t value)
    {
        // Shifting the unsigned form carries the sign along as plain bits: -2 is 0xFFFFFFFE and is
        // stored as FE FF FF FF.
        const auto v = static_cast<uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i) {
            bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    void i16(std::size_t offset, int16_t value)
    {
        const auto v = static_cast<uint16_t>(value);
        bytes_[offset] = static_cast<uint8_t>(v);
        bytes_[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    template<std::size_t N> void i32s(std::size_t offset, const std::array<int32_t, N> &values)
    {
        for (std::size_t i = 0; i < N; ++i) {
            i32(offset + 4 * i, values[i]);
        }
    }
    template<std::size_t N> void i16s(std::size_t offset, const std::array<int16_t, N> &values)
    {
        for (std::size_t i = 0; i < N; ++i) {
            i16(offset + 2 * i, values[i]);
        }
    }

private:
    WaveFileHeader::Bytes &bytes_;
};

// Mirrors Writer method for method. The span fixes the length in its type but owns nothing, so the
// bytes must outlive the reader.
class Reader
{
public:
    explicit Reader(std::span<const uint8_t, WaveFileHeader::Size> bytes)
        : bytes_(bytes)
    {
    }

    template<std::size_t N> void u8s(std::size_t offset, std::array<uint8_t, N> &values) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = bytes_[offset + i];
        }
    }
    uint64_t u64(std::size_t offset) const
    {
        uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            // Widened before the shift: a byte promoted only to int could not be moved up by 32
            // bits or more.
            v |= uint64_t {bytes_[offset + i]} << (8 * i);
        }
        return v;
    }
    int32_t i32(std::size_t offset) const
    {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            v |= uint32_t {bytes_[offset + i]} << (8 * i);
        }
        return static_cast<int32_t>(v);
    }
    int16_t i16(std::size_t offset) const
    {
        // Going through uint16_t brings the sign back: FF FF joins to 65535 and becomes -1.
        return static_cast<int16_t>(
            static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8)));
    }
    template<std::size_t N> void i32s(std::size_t offset, std::array<int32_t, N> &values) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = i32(offset + 4 * i);
        }
    }
    template<std::size_t N> void i16s(std::size_t offset, std::array<int16_t, N> &values) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = i16(offset + 2 * i);
        }
    }

private:
    std::span<const uint8_t, WaveFileHeader::Size> bytes_;
};

} // namespace

WaveFileHeader::Bytes WaveFileHeader::toBytes() const
{
    // Zeroed first, so that a gap between fields would be written as 0.
    Bytes bytes {};
    Writer w(bytes);
    namespace O = HeaderOffset;
    w.u8s(O::Signature, Signature);
    w.i32(O::NoOfTracks, NoOfTracks);
    w.i32(O::SampleRate, SampleRate);
    w.i32(O::Reserved1, Reserved1);
    w.i32(O::BufferFigure, BufferFigure);
    w.i32(O::RecordMode, RecordMode);
    w.i32(O::PlaybackMode, PlaybackMode);
    w.i32(O::FrameSize, FrameSize);
    w.i32(O::StartFrame, StartFrame);
    w.i32(O::EndFrame, EndFrame);
    // The double travels as its bit pattern, so the date is never rounded on the way.
    w.u64(O::DateCreated, std::bit_cast<uint64_t>(DateCreated));
    w.u8s(O::Reserved2, Reserved2);
    w.u8s(O::Title, Title);
    w.u8s(O::Author, Author);
    w.i32s(O::TrackPlaybackVolume, TrackPlaybackVolume);
    w.i32s(O::TrackPlaybackPan, TrackPlaybackPan);
    w.i16s(O::TrackRecordSetting, TrackRecordSetting);
    w.i16s(O::TrackPlaybackSetting, TrackPlaybackSetting);
    w.i16(O::ProtectTab, ProtectTab);
    return bytes;
}

WaveFileHeader WaveFileHeader::fromBytes(std::span<const uint8_t, Size> bytes)
{
    WaveFileHeader h;
    const Reader r(bytes);
    namespace O = HeaderOffset;
    r.u8s(O::Signature, h.Signature);
    h.NoOfTracks = r.i32(O::NoOfTracks);
    h.SampleRate = r.i32(O::SampleRate);
    h.Reserved1 = r.i32(O::Reserved1);
    h.BufferFigure = r.i32(O::BufferFigure);
    h.RecordMode = r.i32(O::RecordMode);
    h.PlaybackMode = r.i32(O::PlaybackMode);
    h.FrameSize = r.i32(O::FrameSize);
    h.StartFrame = r.i32(O::StartFrame);
    h.EndFrame = r.i32(O::EndFrame);
    h.DateCreated = std::bit_cast<double>(r.u64(O::DateCreated));
    r.u8s(O::Reserved2, h.Reserved2);
    r.u8s(O::Title, h.Title);
    r.u8s(O::Author, h.Author);
    r.i32s(O::TrackPlaybackVolume, h.TrackPlaybackVolume);
    r.i32s(O::TrackPlaybackPan, h.TrackPlaybackPan);
    r.i16s(O::TrackRecordSetting, h.TrackRecordSetting);
    r.i16s(O::TrackPlaybackSetting, h.TrackPlaybackSetting);
    h.ProtectTab = r.i16(O::ProtectTab);
    return h;
}

std::array<uint8_t, WaveFileHeader::SignatureBytes> deriveSignature()
{
    // Each character is mixed with its position so that a file beginning with the plain text,
    // or with the text under one fixed mask, is not taken for a recording.
    constexpr std::string_view source = "**Orvane Wave File**";
    // The loop fills one entry per character, so text and array must be equally long.
    static_assert(source.size() == WaveFileHeader::SignatureBytes);
    std::array<uint8_t, WaveFileHeader::SignatureBytes> signature {};
    for (std::size_t i = 0; i < source.size(); ++i) {
        const auto c = static_cast<uint8_t>(source[i]);
        // Sums past 255 wrap: '*' at index 0 gives 0x2A ^ 0xA5 = 143, plus 37 = 180, while 'O' at
        // index 2 gives 234 + 111 = 345, kept as 89.
        signature[i] = static_cast<uint8_t>((c ^ 0xA5) + 37 * (i + 1));
    }
    return signature;
}
