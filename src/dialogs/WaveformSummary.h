#pragma once

#include "dialogs/fWaveformFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a recording file was when a summary was made of it: a summary counts only while the file
// still has the same path, length and change time.
struct SummaryKey
{
    std::string path; // canonical
    int64_t size = -1;
    int64_t modifiedNs = 0;

    bool operator==(const SummaryKey &) const = default;
};

// The key of the file at `path` now; size -1 when it cannot be examined.
SummaryKey summaryKeyOf(const std::string &path);

struct SampleRange
{
    int16_t min = 0;
    int16_t max = 0;

    bool operator==(const SampleRange &) const = default;
};

// The lowest and highest sample of each track over fixed runs of frames, at two levels: a fine
// point for every 256 frames and a coarse point for every 65536, counted from frame 1. The last
// point of a level covers only the frames the recording holds. This is what lets a window show a
// whole hour of sound without reading it: a column spanning a million frames takes a few dozen
// points instead.
class WaveformSummary
{
public:
    static constexpr int64_t FineFrames = 256;
    static constexpr int64_t CoarseFrames = 65536;
    static constexpr int64_t FinePerCoarse = CoarseFrames / FineFrames;

    WaveformSummary() = default;
    WaveformSummary(int tracks, int64_t frames);

    int tracks() const { return m_tracks; }
    int64_t frames() const { return m_frames; }
    int64_t finePoints() const { return pointsFor(m_frames, FineFrames); }
    int64_t coarsePoints() const { return pointsFor(m_frames, CoarseFrames); }

    // Points are stored point by point, the tracks of a point side by side; tracks count from 1.
    SampleRange &fine(int64_t point, int track) { return m_fine[index(point, track)]; }
    const SampleRange &fine(int64_t point, int track) const { return m_fine[index(point, track)]; }
    const SampleRange &coarse(int64_t point, int track) const
    {
        return m_coarse[index(point, track)];
    }
    std::vector<SampleRange> &fineData() { return m_fine; }
    std::vector<SampleRange> &coarseData() { return m_coarse; }
    const std::vector<SampleRange> &fineData() const { return m_fine; }
    const std::vector<SampleRange> &coarseData() const { return m_coarse; }

    // Fills the coarse level from the fine one.
    void deriveCoarse();

    // The range of `track` over fine points [first, first + count), clipped to the recording;
    // silence when nothing of it lies inside.
    SampleRange range(int track, int64_t first, int64_t count) const;
    // The same for every track at once into out[0 .. tracks - 1].
    void ranges(int64_t first, int64_t count, SampleRange *out) const;

    // Columns of `framesPerColumn` frames (a multiple of FineFrames) from frame `firstFrame` (1
    // plus a multiple of FineFrames) on, as many as `columns`. A column past the end of the
    // recording is silent.
    void fold(int64_t firstFrame, int64_t framesPerColumn, int columns, WaveformColumns &out) const;
    // The columns of `scale` (its first frame 1 plus a multiple of FineFrames), each from the
    // point its start lies in up to the point the next column's start lies in: whole points, so a
    // column may begin up to a point early.
    void fold(const WaveformGeometry::Scale &scale, WaveformColumns &out) const;

    static int64_t pointsFor(int64_t frames, int64_t framesPerPoint)
    {
        return frames <= 0 ? 0 : (frames + framesPerPoint - 1) / framesPerPoint;
    }

private:
    size_t index(int64_t point, int track) const
    {
        return static_cast<size_t>(point) * static_cast<size_t>(m_tracks)
            + static_cast<size_t>(track - 1);
    }

    int m_tracks = 0;
    int64_t m_frames = 0;
    std::vector<SampleRange> m_fine;
    std::vector<SampleRange> m_coarse;
};

// Reads the sample region of an open recording once, front to back, and summarises it. `done`
// is told the frames read so far after each chunk; `cancel` stops the reading, after which the
// result is incomplete. False, with the reason in error, when a read fails.
bool summariseRecording(int fd, const RecordingLayout &layout, int64_t frames,
                        WaveformSummary &summary, std::string &error,
                        const std::function<void(int64_t done)> &progress = {},
                        const std::atomic<bool> *cancel = nullptr);

// Frames the file of `size` bytes holds whole.
int64_t wholeFrames(const RecordingLayout &layout, int64_t size);
