/*
 * Reduces a stretch of 16-bit samples in the recording file to one ColumnSpan per track and
 * column, holding the values a strip needs to draw it. After a successful open(), readColumns()
 * reads the stretch chunk by chunk and passes its frames in order to a ColumnFolder, which keeps
 * count of the column it is in. Frames beyond the end of the file are folded as silence, so a
 * stretch may reach past it.
 */
#include "dialogs/fWaveformFile.h"

#include "engine/format/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

// Bytes read at a time: small enough to stay in the cache, large enough that a stretch of eight
// tracks takes a handful of reads.
constexpr int64_t chunkBytes = 64 * 1024;

int16_t sampleAt(const uint8_t *bytes)
{
    // Low byte first, joined unsigned and only then made signed: 0x34 0x12 gives 4660, 0xFF 0xFF
    // gives -1.
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0])
                                | static_cast<uint16_t>(bytes[1]) << 8);
}

// Walks the frames of a stretch in order, folding each into its column.
class ColumnFolder
{
public:
    ColumnFolder(WaveformColumns &columns, const WaveformGeometry::Scale &scale)
        : m_columns(columns)
        , m_scale(scale)
        , m_frame(scale.first)
        , m_columnStart(scale.first)
        , m_columnEnd(scale.columnStart(1))
    {
    }

    void add(const uint8_t *frame)
    {
        const bool first = m_frame == m_columnStart;
        for (int t = 1; t <= m_columns.tracks(); ++t) {
            // Samples of the frame beyond the track count are skipped.
            const int16_t sample = sampleAt(frame + (t - 1) * 2);
            ColumnSpan &span = m_columns.span(t, m_column);
            if (first) {
                span = {sample, sample, sample, sample};
            } else {
                span.last = sample;
                span.min = std::min(span.min, sample);
                span.max = std::max(span.max, sample);
            }
        }
        // m_frame must meet m_columnEnd exactly, so every column needs at least one frame. With
        // columns starting at 1 and 46, adding frame 45 makes m_frame 46 and opens column 1. After
        // the last column nothing more may be added.
        if (++m_frame == m_columnEnd && ++m_column < m_scale.columns) {
            m_columnStart = m_columnEnd;
            m_columnEnd = m_scale.columnStart(m_column + 1);
        }
    }

private:
    WaveformColumns &m_columns;
    WaveformGeometry::Scale m_scale;
    int m_column = 0;
    int64_t m_frame;
    int64_t m_columnStart;
    int64_t m_columnEnd;
};

} // namespace

void WaveformColumns::reset(int tracks, int columns)
{
    m_tracks = std::max(tracks, 0);
    m_columns = std::max(columns, 0);
    m_spans.assign(static_cast<size_t>(m_tracks) * static_cast<size_t>(m_columns), ColumnSpan {});
}

bool WaveformFile::open(const std::string &path, std::string &error)
{
    // Opened into a local first, so a failure leaves the file held before untouched.
    PosixFile opened = PosixFile::openForReading(path);
    if (!opened.isOpen()) {
        error = std::strerror(errno);
        return false;
    }
    m_file = std::move(opened);
    return true;
}

int64_t WaveformFile::length() const
{
    return m_file.isOpen() ? lengthOfOpenFile(m_file.fd()) : -1;
}

bool WaveformFile::readColumns(const RecordingLayout &layout, const WaveformGeometry::Scale &scale,
                               WaveformColumns &columns, std::string &error) const
{
    // Done before the checks, so a refused call leaves no columns of an earlier stretch.
    columns.reset(layout.tracks, scale.empty() ? 0 : scale.columns);
    if (!m_file.isOpen()) {
        error = std::strerror(EBADF);
        return false;
    }
    if (!layout.usable() || scale.first < 1) {
        error = std::strerror(EINVAL);
        return false;
    }
    if (scale.empty()) {
        return true;
    }
    const int64_t firstFrame = scale.first;
    const int64_t wanted = scale.frames;
    const int64_t frameBytes = int64_t {layout.frameSize} * 2;
    // Whole frames only: 8 samples are 16 bytes, so 4096 frames; a frame larger than chunkBytes is
    // read singly.
    const int64_t chunkFrames = std::max<int64_t>(chunkBytes / frameBytes, 1);
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkFrames * frameBytes));
    ColumnFolder folder(columns, scale);
    bool pastEnd = false;
    for (int64_t done = 0; done < wanted;) {
        const int64_t count = std::min(chunkFrames, wanted - done);
        const int64_t bytes = count * frameBytes;
        int64_t got = 0;
        if (!pastEnd) {
            // Frames count from 1: with a 44-byte header and 16-byte frames, frame 101 starts at
            // byte 1644.
            const int64_t offset = layout.headerLength + (firstFrame - 1 + done) * frameBytes;
            got = readUpToAt(m_file.fd(), {chunk.data(), static_cast<size_t>(bytes)}, offset);
            if (got < 0) {
                error = std::strerror(errno);
                return false;
            }
            pastEnd = got < bytes;
        }
        // Past the end the buffer still holds the previous chunk, which would otherwise be drawn
        // again.
        std::fill(chunk.begin() + got, chunk.begin() + bytes, uint8_t {0});
        for (int64_t f = 0; f < count; ++f) {
            folder.add(chunk.data() + f * frameBytes);
        }
        done += count;
    }
    return true;
}
