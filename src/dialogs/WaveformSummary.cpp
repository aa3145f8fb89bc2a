#include "dialogs/WaveformSummary.h"

#include "engine/format/PosixFile.h"
#include "samplelib/SampleLib.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Read at a time: small enough to stay in the processor's nearest caches between the read that
// puts it there and the folding that reads it back, so the folding costs little beside the
// copy out of the page cache; the system's read-ahead keeps the disk streaming all the same.
constexpr int64_t chunkBytes = 256 * 1024;

int16_t lower(int16_t a, int16_t b)
{
    return b < a ? b : a;
}
int16_t higher(int16_t a, int16_t b)
{
    return b > a ? b : a;
}

// The fine points of a chunk of frames read from frame `first` on, through the sample kernels
// (vector minimum and maximum a register at a time where the processor has them).
void foldChunk(const int16_t *samples, int64_t frames, int64_t first, const RecordingLayout &layout,
               WaveformSummary &summary)
{
    int16_t lowest[RecordingLayout::MaxFrameSize];
    int16_t highest[RecordingLayout::MaxFrameSize];
    for (int64_t f = 0; f < frames; f += WaveformSummary::FineFrames) {
        const auto count = static_cast<int32_t>(std::min(WaveformSummary::FineFrames, frames - f));
        samplelib::TrackRanges(lowest, highest, samples + f * layout.frameSize, count,
                               layout.frameSize, layout.tracks);
        SampleRange *point = &summary.fine((first + f) / WaveformSummary::FineFrames, 1);
        for (int t = 0; t < layout.tracks; ++t) {
            point[t] = {lowest[t], highest[t]};
        }
    }
}

void toNativeOrder(int16_t *samples, int64_t count)
{
    // Samples lie low byte first in the file, so a little-endian machine has nothing to do here.
    // On a big-endian one the bytes 34 12 are read as 0x3412 and swapped to 0x1234.
    if constexpr (std::endian::native == std::endian::big) {
        for (int64_t i = 0; i < count; ++i) {
            const auto u = static_cast<uint16_t>(samples[i]);
            samples[i] = static_cast<int16_t>(static_cast<uint16_t>(u >> 8 | u << 8));
        }
    }
}

} // namespace

SummaryKey summaryKeyOf(const std::string &path)
{
    SummaryKey key;
    char *resolved = ::realpath(path.c_str(), nullptr);
    // Resolving links gives one key to a recording reached by different paths. When that fails the
    // path is kept as given, and stat decides whether the file can be examined.
    key.path = resolved != nullptr ? resolved : path;
    std::free(resolved);
    struct stat info
    {
    };
    // Anything but a regular file, such as a directory, keeps size -1 just like a missing one.
    if (::stat(key.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        key.size = info.st_size;
        key.modifiedNs = int64_t {info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    }
    return key;
}

// The point counts are computed from m_frames, so m_tracks and m_frames must stay declared ahead
// of the two vectors. 70000 frames give 274 fine points and 2 coarse ones, all starting as
// silence.
WaveformSummary::WaveformSummary(int tracks, int64_t frames)
    : m_tracks(std::max(tracks, 0))
    , m_frames(std::max<int64_t>(frames, 0))
    , m_fine(static_cast<size_t>(finePoints() * m_tracks))
    , m_coarse(static_cast<size_t>(coarsePoints() * m_tracks))
{
}

void WaveformSummary::deriveCoarse()
{
    const int64_t fines = finePoints();
    for (int64_t c = 0; c < coarsePoints(); ++c) {
        const int64_t first = c * FinePerCoarse;
        // The last coarse point may have fewer fine points under it: with 274 of them, coarse
        // point 1 covers 256 to 273.
        const int64_t end = std::min(first + FinePerCoarse, fines);
        for (int t = 1; t <= m_tracks; ++t) {
            SampleRange merged = fine(first, t);
            for (int64_t p = first + 1; p < end; ++p) {
                merged = {lower(merged.min, fine(p, t).min), higher(merged.max, fine(p, t).max)};
            }
            m_coarse[index(c, t)] = merged;
        }
    }
}

namespace {

void mergeInto(SampleRange *merged, const SampleRange *point, int tracks)
{
    for (int t = 0; t < tracks; ++t) {
        merged[t] = {lower(merged[t].min, point[t].min), higher(merged[t].max, point[t].max)};
    }
}

} // namespace

// All tracks of a point lie side by side, so one pass over the points serves every track.
void WaveformSummary::ranges(int64_t first, int64_t count, SampleRange *out) const
{
    int64_t at = std::max<int64_t>(first, 0);
    // The end is taken from `first` before clipping, so points ahead of the recording use up part
    // of the count: first -10 with count 20 covers points 0 to 9.
    const int64_t end = std::min(first + count, finePoints());
    if (at >= end) {
        std::fill(out, out + m_tracks, SampleRange {});
        return;
    }
    // Seeded from a real point, because a zero range would pull the result towards silence. The
    // loops may merge this point again, which changes nothing.
    std::copy_n(&fine(at, 1), m_tracks, out);
    // Fine points lead up to the next coarse boundary, coarse points cover the middle, and fine
    // points finish. Points 250 to 849 take fine 250 to 255, coarse 1 and 2, then fine 768 to 849:
    // 90 merges instead of 600.
    for (; at < end && at % FinePerCoarse != 0; ++at) {
        mergeInto(out, &fine(at, 1), m_tracks);
    }
    for (; at + FinePerCoarse <= end; at += FinePerCoarse) {
        mergeInto(out, &m_coarse[index(at / FinePerCoarse, 1)], m_tracks);
    }
    for (; at < end; ++at) {
        mergeInto(out, &fine(at, 1), m_tracks);
    }
}

SampleRange WaveformSummary::range(int track, int64_t first, int64_t count) const
{
    // Every track is computed and one picked, so ranges is cheaper when several tracks are wanted.
    // `track` must lie between 1 and the number of tracks.
    std::vector<SampleRange> all(static_cast<size_t>(m_tracks));
    ranges(first, count, all.data());
    return all[static_cast<size_t>(track - 1)];
}

void WaveformSummary::fold(int64_t firstFrame, int64_t framesPerColumn, int columns,
                           WaveformColumns &out) const
{
    fold(WaveformGeometry::Scale {firstFrame, framesPerColumn * columns, columns}, out);
}

void WaveformSummary::fold(const WaveformGeometry::Scale &scale, WaveformColumns &out) const
{
    const int columns = scale.empty() ? 0 : scale.columns;
    out.reset(m_tracks, columns);
    auto pointOf = [](int64_t frame) { return std::max<int64_t>(frame - 1, 0) / FineFrames; };
    std::vector<SampleRange> column(static_cast<size_t>(m_tracks));
    for (int c = 0; c < columns; ++c) {
        const int64_t first = pointOf(scale.columnStart(c));
        ranges(first, std::max<int64_t>(pointOf(scale.columnStart(c + 1)) - first, 1),
               column.data());
        for (int t = 1; t <= m_tracks; ++t) {
            const SampleRange &r = column[static_cast<size_t>(t - 1)];
            // Neighbouring columns join at their middles: the envelope is the drawing, and the
            // joins stay short instead of crossing it again.
            const auto middle = static_cast<int16_t>((int {r.min} + int {r.max}) / 2);
            out.span(t, c) = {middle, middle, r.min, r.max};
        }
    }
}

int64_t wholeFrames(const RecordingLayout &layout, int64_t size)
{
    if (!layout.usable() || size <= layout.headerLength) {
        return 0;
    }
    // Samples take two bytes, and an unfinished last frame is dropped. With a 100-byte header and
    // 8 samples per frame, 1000 bytes hold 900 / 16 = 56 frames, and 4 bytes are left over.
    return (size - layout.headerLength) / (int64_t {layout.frameSize} * 2);
}

// One thread reads and folds: a chunk is folded while the read has just left it in the cache.
// (A reader thread of its own, tried, made the folding fetch every chunk from another core and
// took twice as long as this.)
bool summariseRecording(int fd, const RecordingLayout &layout, int64_t frames,
                        WaveformSummary &summary, std::string &error,
                        const std::function<void(int64_t)> &progress,
                        const std::atomic<bool> *cancel)
{
    summary = WaveformSummary(layout.tracks, frames);
    if (!layout.usable()) {
        error = std::strerror(EINVAL);
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const int64_t frameBytes = int64_t {layout.frameSize} * 2;
    const int64_t chunkFrames = std::max<int64_t>(
        chunkBytes / frameBytes / WaveformSummary::FineFrames * WaveformSummary::FineFrames,
        WaveformSummary::FineFrames);
    std::vector<int16_t> chunk(static_cast<size_t>(chunkFrames * layout.frameSize));
    for (int64_t done = 0; done < summary.frames();) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return true;
        }
        const int64_t want = std::min(chunkFrames, summary.frames() - done);
        const int64_t bytes = want * frameBytes;
        const int64_t got = readUpToAt(
            fd, {reinterpret_cast<uint8_t *>(chunk.data()), static_cast<size_t>(bytes)},
            layout.headerLength + done * frameBytes);
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        std::memset(reinterpret_cast<char *>(chunk.data()) + got, 0,
                    static_cast<size_t>(bytes - got));
        toNativeOrder(chunk.data(), want * layout.frameSize);
        const int16_t *samples = chunk.data();
        foldChunk(samples, want, done, layout, summary);
        done += want;
        if (progress) {
            progress(done);
        }
    }
    summary.deriveCoarse();
    return true;
}
