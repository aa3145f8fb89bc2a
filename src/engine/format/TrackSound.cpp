/*
 * Finds the stretch of frames in which chosen tracks are not silent, reading a recording one block
 * at a time. soundOnTracks walks forwards until FrameScan meets a frame with sound, then backwards
 * from the end until it meets the last one. One sample buffer serves both walks. An empty answer
 * from a scan means either silence or a failed read, so failed() has to be asked before the next
 * scan overwrites it.
 */
#include "engine/format/TrackSound.h"

#include "engine/format/PosixFile.h"

#include <algorithm>
#include <span>

namespace {

constexpr int64_t blockBytes = int64_t {1} << 20;

class FrameScan
{
public:
    // A block is as many whole frames as fit 1 MiB, but at least one: 2 tracks make 4-byte frames,
    // 262144 to a block. The tracks are held by reference and must outlive the scan.
    FrameScan(int fd, int64_t headerLength, int32_t frameSize, const std::vector<bool> &tracks)
        : fd_(fd)
        , headerLength_(headerLength)
        , frameSize_(frameSize)
        , tracks_(tracks)
        , blockFrames_(std::max<int64_t>(1, blockBytes / (int64_t {frameSize} * 2)))
        , samples_(static_cast<size_t>(blockFrames_ * frameSize))
    {
    }

    int64_t blockFrames() const { return blockFrames_; }
    bool failed() const { return failed_; }

    // The first (or, backwards, the last) frame of first..last whose marked tracks hold sound.
    std::optional<int64_t> find(int64_t first, int64_t last, bool forwards)
    {
        if (!read(first, last)) {
            return std::nullopt;
        }
        const int64_t frames = last - first + 1;
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t at = forwards ? i : frames - 1 - i;
            if (holdsSound(at)) {
                return first + at;
            }
        }
        return std::nullopt;
    }

private:
    bool read(int64_t first, int64_t last)
    {
        const int64_t frameBytes = int64_t {frameSize_} * 2;
        const auto bytes = std::span(reinterpret_cast<uint8_t *>(samples_.data()),
                                     static_cast<size_t>((last - first + 1) * frameBytes));
        // Frame 1 starts right after the header, hence first - 1.
        failed_ = !readExactlyAt(fd_, bytes, headerLength_ + (first - 1) * frameBytes);
        return !failed_;
    }

    bool holdsSound(int64_t frame) const
    {
        const int16_t *samples = samples_.data() + frame * frameSize_;
        for (int32_t t = 0; t < frameSize_; ++t) {
            // Lanes past the end of the marks count as unmarked.
            if (samples[t] != 0 && t < int32_t(tracks_.size()) && tracks_[size_t(t)]) {
                return true;
            }
        }
        return false;
    }

    int fd_;
    int64_t headerLength_;
    int32_t frameSize_;
    const std::vector<bool> &tracks_;
    // Declared before samples_, whose size is computed from it.
    int64_t blockFrames_;
    std::vector<int16_t> samples_;
    bool failed_ = false;
};

} // namespace

std::optional<FrameSpan> soundOnTracks(const std::string &path, int64_t headerLength,
                                       int32_t frameSize, int64_t from,
                                       const std::vector<bool> &tracks)
{
    const PosixFile file = PosixFile::openForReading(path);
    if (!file.isOpen() || frameSize < 1
        || std::none_of(tracks.begin(), tracks.end(), [](bool t) { return t; })) {
        return std::nullopt;
    }
    // A partial frame at the end is dropped, and a file shorter than its header has none.
    const int64_t frames
        = std::max<int64_t>(lengthOfOpenFile(file.fd()) - headerLength, 0) / (frameSize * 2);
    from = std::max<int64_t>(from, 1);
    FrameScan scan(file.fd(), headerLength, frameSize, tracks);
    std::optional<int64_t> first;
    for (int64_t start = from; start <= frames && !first; start += scan.blockFrames()) {
        first = scan.find(start, std::min(frames, start + scan.blockFrames() - 1), true);
        if (scan.failed()) {
            return FrameSpan {from, frames};
        }
    }
    if (!first) {
        return std::nullopt;
    }
    // The loop has no bound of its own: start never goes below *first, a frame already found to
    // hold sound.
    for (int64_t end = frames;; end -= scan.blockFrames()) {
        const int64_t start = std::max(*first, end - scan.blockFrames() + 1);
        if (const auto last = scan.find(start, end, false)) {
            return FrameSpan {*first, *last};
        }
        if (scan.failed()) {
            return FrameSpan {*first, frames};
        }
    }
}
