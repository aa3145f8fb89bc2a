#pragma once

#include "dialogs/fWaveformGeometry.h"
#include "engine/format/PosixFile.h"

#include <cstdint>
#include <string>
#include <vector>

// What one pixel column of one track covers: its first and last sample (so neighbouring columns
// can be joined) and the lowest and highest sample in between.
struct ColumnSpan
{
    int16_t first = 0;
    int16_t last = 0;
    int16_t min = 0;
    int16_t max = 0;
};

// The column spans of every track over a stretch of a recording. Tracks count from 1, columns
// from 0 (they are pixel x positions).
class WaveformColumns
{
public:
    // Every span silent.
    void reset(int tracks, int columns);

    int tracks() const { return m_tracks; }
    int columns() const { return m_columns; }
    const ColumnSpan &span(int track, int column) const
    {
        return m_spans[static_cast<size_t>(column) * static_cast<size_t>(m_tracks)
                       + static_cast<size_t>(track - 1)];
    }
    ColumnSpan &span(int track, int column)
    {
        return m_spans[static_cast<size_t>(column) * static_cast<size_t>(m_tracks)
                       + static_cast<size_t>(track - 1)];
    }

private:
    int m_tracks = 0;
    int m_columns = 0;
    std::vector<ColumnSpan> m_spans; // column by column, the tracks of a column side by side
};

// Where the samples of a recording lie in its file: `frameSize` 16-bit little-endian samples a
// frame, track 1 first, frame 1 at byte `headerLength`.
struct RecordingLayout
{
    int tracks = 0;
    int frameSize = 0;
    int64_t headerLength = 0;

    // The widest frame a header can describe sensibly: one sample for each of its 64 track
    // entries. A larger figure comes from a damaged header and would only make reads absurd.
    static constexpr int MaxFrameSize = 64;

    // At least one track, and every track inside a frame of sensible size.
    bool usable() const { return tracks >= 1 && frameSize >= tracks && frameSize <= MaxFrameSize; }
};

// A recording opened for reading only, as the waveform window keeps it from opening to closing.
// It reads only the stretch asked for, a bounded chunk at a time, so the cost of a redraw does not
// depend on the length of the recording.
class WaveformFile
{
public:
    // False, with the system's reason in error, when the file cannot be opened.
    bool open(const std::string &path, std::string &error);
    bool isOpen() const { return m_file.isOpen(); }
    // Bytes in the file now, or -1.
    int64_t length() const;

    // Reads the frames of `scale` and folds them into its columns, column x holding the frames
    // from scale.columnStart(x) to the next column's start. Whatever lies past the end of the file
    // counts as silence. False, with the reason in error, when a read fails; the columns are then
    // incomplete and must not be drawn.
    bool readColumns(const RecordingLayout &layout, const WaveformGeometry::Scale &scale,
                     WaveformColumns &columns, std::string &error) const;

private:
    PosixFile m_file;
};
