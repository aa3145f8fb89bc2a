#pragma once

#include "dialogs/fWaveformFile.h"
#include "dialogs/fWaveformGeometry.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OvWaveMultitrack;
class QFileSystemWatcher;
class QLabel;
class QPainter;
class QProgressBar;
class QScrollBar;
class QTimer;
class WaveformPicture;
class WaveformSummaryBuilder;

// The waveform display: one strip per track of the open recording over a stretch of 22050 frames,
// a time ruler under the strips and a scroll bar that moves the stretch through the recording.
// The window reads the samples straight from the recording file, which it opens for reading only
// when it is first shown and keeps open until it closes; it never sees the engine's buffers.
// Several windows may be open at once, each with its own file and stretch.
//
// Ctrl with the mouse wheel, or the keys + and -, zoom out step by step to the whole recording
// and back in to the window's own stretch; the wheel zooms around the pointer, the keys around
// the left edge. While the recording plays or records, a cursor in the strips shows how far the
// sound card has come, read a few dozen times a second on this thread. A stretch wider than a few
// hundred frames a pixel is drawn from a summary of the recording (WaveformSummary), which a thread
// of its own reads or takes from the user's cache when the window opens, showing its progress; when
// the file changes (a run wrote to it) the summary is made again once the file has held still for a
// moment.
//
// The window deletes itself when closed. Give it the main window as parent so that it closes with
// the program; it stays a window of its own.
//
// Usage, as the main window's Graph command does it:
//     auto *window = new fWaveform([main] { return main->CurrentRecording(); }, main);
//     window->setStartFrame(1);
//     window->show();
class fWaveform : public QWidget
{
    Q_OBJECT

public:
    // Answers the engine object of the recording open now, or null. The window asks each time it
    // needs the engine, because the main window replaces or releases its engine object while
    // waveform windows stay open; the answer counts only while it names the file this window
    // opened. Without it the window goes on showing and scrolling its file from its own reading
    // of the file's length, and no longer moves the recording's start mark.
    using RecordingSource = std::function<OvWaveMultitrack *()>;

    static constexpr int PositionMax = 1000;

    explicit fWaveform(RecordingSource recording, QWidget *parent = nullptr);
    // The cache folder of the summaries; the user's cache location unless a test says otherwise.
    fWaveform(RecordingSource recording, const QString &summaryCache, QWidget *parent = nullptr);
    ~fWaveform() override;

    // The frame the first display starts at. Set it before the window is first shown; a value
    // below 1 means frame 1.
    int32_t StartFrame() const { return m_startFrame; }
    void setStartFrame(int32_t frame) { m_startFrame = frame; }

    // The track number label of track i (1 to the track count); null before the first layout
    // except for track 1.
    QLabel *lTrackNo(int i) const;
    WaveformPicture *Graph() const { return m_graph; }
    WaveformPicture *TimeScale() const { return m_timeScale; }
    QScrollBar *Position() const { return m_position; }

    // The first frame of the stretch shown.
    int64_t displayStartFrame() const { return m_displayStart; }
    // Frames in the stretch shown, and whether that is the whole recording.
    int64_t framesPerScreen() const { return m_framesPerScreen; }
    bool showsWholeRecording() const;
    // Zooming keeps the frame at column `anchorX` of the strips where it is.
    void zoomOut(int anchorX = 0);
    void zoomIn(int anchorX = 0);
    // What the strips show: the stretch across their columns, each column's range per track, and
    // the frame a column begins with.
    const WaveformGeometry::Scale &scale() const { return m_scale; }
    int64_t drawnStartFrame() const { return m_scale.first; }
    const WaveformColumns &columns() const { return m_columns; }
    int64_t frameAtColumn(int x) const;
    WaveformSummaryBuilder *summaryBuilder() const { return m_summaryBuilder; }
    QProgressBar *summaryProgress() const { return m_summaryProgress; }
    // Why the strips are empty (the file could not be opened or read, no recording was open),
    // shown in the window as well; empty while the stretch is drawn.
    QString problem() const { return m_problem; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void Form_Load();
    void Form_Resize();
    void Position_Change(int value);
    void layoutTrackLabels();
    void redraw();
    bool readStretch(int width);
    bool foldSummary(int width);
    int labelSpacing(const QPainter &painter, int width) const;
    int64_t recordingWholeFrames() const;
    void setFramesPerScreen(int64_t frames, int anchorX);
    void showStartOnScrollBar();
    void followRun();
    void startSummary();
    void recordingChanged();
    QString timeText(int64_t frame) const;
    double recordingFrames() const;
    // The engine object, while it still stands for this window's file.
    OvWaveMultitrack *recording() const;
    void showProblem(const QString &problem);

    RecordingSource m_source;
    int32_t m_startFrame = 1;
    bool m_loaded = false;

    std::string m_fileName;
    RecordingLayout m_layout;
    int32_t m_sampleRate = 0;
    int64_t m_framesPerScreen = 0;
    int64_t m_baseFramesPerScreen = 0;
    QString m_summaryCache;
    QString m_summaryProblem;
    bool m_wholeRecording = false;
    int64_t m_displayStart = 1;
    WaveformFile m_file;
    WaveformColumns m_columns;
    WaveformGeometry::Scale m_scale;
    QString m_openProblem;
    QString m_problem;

    std::vector<QLabel *> m_trackLabels;
    WaveformPicture *m_graph;
    WaveformPicture *m_timeScale;
    QScrollBar *m_position;
    QLabel *m_notice;
    QProgressBar *m_summaryProgress;
    WaveformSummaryBuilder *m_summaryBuilder;
    QFileSystemWatcher *m_watcher;
    QTimer *m_settle;
    QTimer *m_follow;
    int m_wheelTurned = 0;
};
