/*
 * Turns a stretch of the recording, held as m_displayStart and m_framesPerScreen, into the images
 * of the strips and the ruler. Scrolling, zooming, resizing, a finished summary and a changed file
 * end in redraw(), which has readStretch() fill m_scale and m_columns, from the file or through
 * foldSummary(), before it paints. Form_Load() runs once, at the first show, and m_loaded holds
 * drawing back until then. Beside this, m_settle delays the answer to file changes and m_follow
 * moves the cursor without reading samples.
 */
#include "dialogs/fWaveform.h"

#include "dialogs/DialogLayout.h"
#include "dialogs/WaveformSummaryBuilder.h"
#include "dialogs/WaveformSummaryCache.h"
#include "dialogs/fWaveformGeometry.h"
#include "dialogs/fWaveformPainting.h"
#include "dialogs/fWaveformPicture.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/TimeText.h"
#include "util/OvGen.h"
#include "util/Rounding.h"
#include "util/Twips.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double windowWidthTwips = 4680;
constexpr double windowHeightTwips = 3720;
constexpr double trackLabelWidthTwips = 300;
constexpr double trackLabelHeightTwips = 315;
constexpr double timeScaleHeightTwips = 405;
constexpr int noticeMargin = 8;
// A run writes its file every buffer; the summary is made again once the file has been still
// this long, so a recording in progress does not keep the thread reading.
constexpr int settleMs = 1000;
// How often the cursor looks for the position of a run: while one goes on, no more than 10 ms
// behind what is heard (cheap, as only the columns it leaves and enters are painted again);
// between runs, seldom enough to cost nothing.
constexpr int followMs = 10;
constexpr int idleFollowMs = 40;
// A mouse wheel's notch, in the eighths of a degree wheel events count in.
constexpr int wheelNotch = 120;
// Pixels between one time label and the next, beyond the longer label's width.
constexpr int labelGap = 12;

// The file has not been written for the settling time.
bool heldStill(const SummaryKey &key)
{
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(key.modifiedNs)));
    // A modification time ahead of the clock gives a negative age, so such a file counts as still
    // being written until the clock is a second past it.
    return std::chrono::system_clock::now() - modified >= std::chrono::milliseconds(settleMs);
}

QString pathText(const std::string &path)
{
    return QString::fromStdString(path);
}

} // namespace

fWaveform::fWaveform(RecordingSource recording, QWidget *parent)
    : fWaveform(std::move(recording), WaveformSummaryCache::defaultFolder(), parent)
{
}

// The notice and the progress bar are children of m_graph, so their geometry is in its coordinates
// and m_graph must stay declared before them in the class: members are initialised in declaration
// order. The engine is not asked for here, only in Form_Load().
fWaveform::fWaveform(RecordingSource recording, const QString &summaryCache, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_source(std::move(recording))
    , m_summaryCache(summaryCache)
    , m_graph(new WaveformPicture(WaveformPainting::graphBackground, this))
    , m_timeScale(new WaveformPicture(WaveformPainting::rulerBackground, this))
    , m_position(new QScrollBar(Qt::Horizontal, this))
    , m_notice(new QLabel(m_graph))
    , m_summaryProgress(new QProgressBar(m_graph))
    , m_summaryBuilder(new WaveformSummaryBuilder(this))
    , m_watcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this))
    , m_follow(new QTimer(this))
{
    setObjectName(QStringLiteral("fWaveform"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(dialogTitle(QStringLiteral(" - Waveform Display")));
    resize(twipsSize(windowWidthTwips, windowHeightTwips, this));

    // Track 1's label exists from the start because Form_Resize() takes the left margin from its
    // width and layoutTrackLabels() copies its size and alignment; m_trackLabels must never be
    // empty.
    auto *first = new QLabel(QStringLiteral("1"), this);
    first->setObjectName(QStringLiteral("lTrackNo_1"));
    first->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    first->resize(twipsToPixels(trackLabelWidthTwips, this),
                  twipsToPixels(trackLabelHeightTwips, this));
    m_trackLabels.push_back(first);

    m_graph->setObjectName(QStringLiteral("Graph"));
    m_timeScale->setObjectName(QStringLiteral("TimeScale"));
    m_timeScale->resize(m_timeScale->width(), twipsToPixels(timeScaleHeightTwips, this));

    m_position->setObjectName(QStringLiteral("Position"));
    m_position->setRange(1, PositionMax);
    m_position->setPageStep(100);
    m_position->setSingleStep(1);
    m_position->setValue(1);
    m_position->resize(m_position->width(), m_position->sizeHint().height());
    connect(m_position, &QScrollBar::valueChanged, this, &fWaveform::Position_Change);

    m_notice->setObjectName(QStringLiteral("lNotice"));
    m_notice->setWordWrap(true);
    m_notice->setAlignment(Qt::AlignCenter);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    m_notice->setPalette(palette);
    m_notice->hide();

    setFocusPolicy(Qt::StrongFocus);
    m_summaryProgress->setObjectName(QStringLiteral("SummaryProgress"));
    m_summaryProgress->setRange(0, 100);
    m_summaryProgress->setFormat(QStringLiteral("Summarising the recording: %p%"));
    m_summaryProgress->hide();
    connect(m_summaryBuilder, &WaveformSummaryBuilder::progress, m_summaryProgress,
            &QProgressBar::setValue);
    connect(m_summaryBuilder, &WaveformSummaryBuilder::ready, this, [this] {
        m_summaryProgress->hide();
        redraw();
    });
    connect(m_summaryBuilder, &WaveformSummaryBuilder::failed, this, [this](const QString &why) {
        m_summaryProgress->hide();
        // Kept for foldSummary(), which shows it only when there is no earlier summary to draw
        // from, and which starts no further summary while it is set.
        m_summaryProblem = why;
        redraw();
    });
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    // Each report starts the single-shot timer over, so recordingChanged() runs only after a quiet
    // settleMs: reports at 0, 400 and 900 ms lead to one call at about 1900 ms.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_settle, &QTimer::timeout, this, &fWaveform::recordingChanged);
    m_follow->setInterval(idleFollowMs);
    connect(m_follow, &QTimer::timeout, this, &fWaveform::followRun);
}

fWaveform::~fWaveform() = default;

QLabel *fWaveform::lTrackNo(int i) const
{
    if (i < 1 || i > static_cast<int>(m_trackLabels.size())) {
        return nullptr;
    }
    return m_trackLabels[static_cast<size_t>(i - 1)];
}

void fWaveform::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Resize events before this point were ignored, so the first layout and drawing have to be
    // asked for here, once the track count is known.
    if (!m_loaded) {
        Form_Load();
        Form_Resize();
    }
}

void fWaveform::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_loaded) {
        Form_Resize();
    }
}

void fWaveform::Form_Load()
{
    OvGen::CentreForm(this);
    m_displayStart = std::max(m_startFrame, 1);
    // Set before the early returns below: a window that fails to load still draws its notice, and
    // does not try again when it is next shown.
    m_loaded = true;
    OvWaveMultitrack *engine = m_source ? m_source() : nullptr;
    if (engine == nullptr) {
        m_openProblem = QStringLiteral("No recording is open.");
        return;
    }
    // From here on recording() accepts an engine only while it names this file; with the name left
    // empty it answers null.
    m_fileName = engine->RecordingFileName();
    m_layout = {engine->NoOfTracks(), engine->FrameSize(), engine->WaveFileHeaderLength()};
    m_sampleRate = engine->SampleRate();
    if (!m_layout.usable()) {
        m_openProblem = QStringLiteral("The recording file (%1) gives %2 tracks in frames of %3 "
                                       "samples; its waveforms cannot be drawn.")
                            .arg(pathText(m_fileName))
                            .arg(m_layout.tracks)
                            .arg(m_layout.frameSize);
        return;
    }
    std::string error;
    if (!m_file.open(m_fileName, error)) {
        m_openProblem = QStringLiteral("The recording file (%1) cannot be opened: %2.")
                            .arg(pathText(m_fileName), QString::fromStdString(error));
        return;
    }
    // Scaled by the share of a frame's samples that are tracks: with as many tracks as samples the
    // stretch is FramesPerScreen, with 2 tracks in frames of 4 samples it is half that.
    m_framesPerScreen = m_layout.tracks * WaveformGeometry::FramesPerScreen / m_layout.frameSize;
    m_baseFramesPerScreen = m_framesPerScreen;
    // Watching, following and summarising start only once the file is open. The drawing itself is
    // left to the Form_Resize() that showEvent() calls next.
    m_watcher->addPath(pathText(m_fileName));
    m_follow->start();
    startSummary();
}

void fWaveform::Form_Resize()
{
    // A minimised window keeps its last layout and images, so nothing is read for a size nobody
    // sees.
    if (isMinimized()) {
        return;
    }
    const int left = m_trackLabels.front()->width();
    const int rulerHeight = m_timeScale->height();
    const int positionHeight = m_position->height();
    const int graphWidth = std::max(width() - left, 0);
    const int graphHeight = std::max(height() - positionHeight - rulerHeight, 0);
    m_graph->setGeometry(left, 0, graphWidth, graphHeight);
    m_timeScale->setGeometry(left, graphHeight, graphWidth, rulerHeight);
    m_position->setGeometry(left, graphHeight + rulerHeight, graphWidth, positionHeight);
    m_notice->setGeometry(
        m_graph->rect().adjusted(noticeMargin, noticeMargin, -noticeMargin, -noticeMargin));
    const int barHeight = m_summaryProgress->sizeHint().height();
    m_summaryProgress->setGeometry(noticeMargin, std::max(graphHeight - barHeight, 0) / 2,
                                   std::max(graphWidth - 2 * noticeMargin, 0), barHeight);
    layoutTrackLabels();
    redraw();
}

void fWaveform::layoutTrackLabels()
{
    const int height = m_graph->height();
    if (height < 1 || !m_layout.usable()) {
        return;
    }
    const WaveformGeometry::Strips strips = WaveformGeometry::strips(height, m_layout.tracks);
    const QSize labelSize = m_trackLabels.front()->size();
    // Labels are made as the track count first needs them and then reused, so later layouts only
    // move them.
    for (int i = 1; i <= m_layout.tracks; ++i) {
        if (i > static_cast<int>(m_trackLabels.size())) {
            auto *label = new QLabel(QString::number(i), this);
            label->setObjectName(QStringLiteral("lTrackNo_%1").arg(i));
            label->setAlignment(m_trackLabels.front()->alignment());
            label->resize(labelSize);
            m_trackLabels.push_back(label);
        }
        QLabel *label = m_trackLabels[static_cast<size_t>(i - 1)];
        // Five pixels above the middle of the strip, to centre the digit roughly: with a pitch of
        // 50 and a halfPitch of 25, label 2 goes to 50 + 25 - 5 = 70.
        const double top = strips.pitch * (i - 1) + strips.halfPitch - 5;
        label->move(2, static_cast<int>(roundHalfEvenInteger(top)));
        label->show();
    }
}

void fWaveform::Position_Change(int value)
{
    if (!m_loaded) {
        return;
    }
    const int32_t frame
        = WaveformGeometry::startFrameForScroll(value, PositionMax, recordingFrames());
    if (OvWaveMultitrack *engine = recording()) {
        engine->setStartFrame(frame);
        // Read back rather than taken from `frame`, so the window shows the start the engine
        // really holds after the call.
        m_displayStart = engine->StartFrame();
    } else {
        m_displayStart = frame;
    }
    redraw();
}

void fWaveform::redraw()
{
    if (!m_loaded) {
        return;
    }
    const int width = m_graph->width();
    const int height = m_graph->height();
    if (width < 1 || height < 1) {
        m_graph->clear();
        m_timeScale->clear();
        return;
    }
    // A problem from loading is never cleared and keeps readStretch() from running; a problem from
    // reading is found afresh at each drawing and goes away once a read succeeds.
    if (!m_openProblem.isEmpty() || !readStretch(width)) {
        showProblem(m_openProblem.isEmpty() ? m_problem : m_openProblem);
        m_graph->clear();
        m_timeScale->clear();
        return;
    }
    showProblem(QString());

    QImage ruler = m_timeScale->blankImage();
    {
        // The braces end the painter before the image is handed on. The font is set first because
        // labelSpacing() measures the time texts with this painter.
        QPainter painter(&ruler);
        painter.setFont(m_timeScale->font());
        WaveformPainting::paintRuler(
            painter,
            WaveformGeometry::ruler(m_sampleRate, m_scale, width, labelSpacing(painter, width)),
            m_timeScale->height(), [this](int64_t frame) { return timeText(frame); });
    }
    m_timeScale->setImage(ruler);

    QImage graph = m_graph->blankImage();
    {
        QPainter painter(&graph);
        WaveformPainting::paintStrips(painter, WaveformGeometry::strips(height, m_layout.tracks),
                                      m_columns, width);
    }
    m_graph->setImage(graph);
    // The cursor's column depends on m_scale, which has just changed; waiting for the timer would
    // leave it at the old column for a moment.
    followRun();
}

bool fWaveform::readStretch(int width)
{
    // The window's own stretch is always read from the file, as it has always been drawn.
    if (m_framesPerScreen > m_baseFramesPerScreen
        && WaveformGeometry::usesSummary(m_framesPerScreen, width, WaveformSummary::FineFrames)) {
        return foldSummary(width);
    }
    m_scale = WaveformGeometry::stretchScale(m_displayStart, m_framesPerScreen, width);
    std::string error;
    if (!m_file.readColumns(m_layout, m_scale, m_columns, error)) {
        m_problem = QStringLiteral("The recording file (%1) cannot be read: %2.")
                        .arg(pathText(m_fileName), QString::fromStdString(error));
        return false;
    }
    return true;
}

// Until the first summary arrives the strips stay silent under the progress bar; a stale one is
// shown while its successor is made.
bool fWaveform::foldSummary(int width)
{
    m_scale = WaveformGeometry::summaryScale(m_displayStart, m_framesPerScreen, width,
                                             WaveformSummary::FineFrames);
    // Taken before startSummary() can run below, and shared, so the old summary stays alive for
    // the fold whatever the builder does with its own.
    const std::shared_ptr<const WaveformSummary> summary = m_summaryBuilder->summary();
    if (!summary && !m_summaryBuilder->busy() && !m_summaryProblem.isEmpty()) {
        m_problem = m_summaryProblem;
        return false;
    }
    // A change the watcher did not report (a file system without notifications) is caught
    // here, once the file has held still; while a run writes, the summary waits for its end.
    const SummaryKey now = summaryKeyOf(m_fileName);
    // A failed run redraws and so comes back here; without the test of m_summaryProblem it could
    // start the next run at once, over and over.
    if (!m_summaryBuilder->busy() && m_summaryProblem.isEmpty() && now != m_summaryBuilder->key()
        && heldStill(now)) {
        startSummary();
    }
    if (!summary) {
        // True, although nothing has been folded: redraw() then paints the ruler and empty strips
        // instead of a notice.
        m_columns.reset(m_layout.tracks, m_scale.columns);
        return true;
    }
    summary->fold(m_scale, m_columns);
    return true;
}

// Wide enough for the longest time text of the stretch, with room to tell neighbours apart.
int fWaveform::labelSpacing(const QPainter &painter, int width) const
{
    // Measures the frame just past the right edge, as the latest time has the longest text: a
    // first frame of 1 with 45 frames per column over 490 columns gives frame 22051.
    const int64_t last = m_scale.empty()
        ? m_scale.first
        : m_scale.first + static_cast<int64_t>(std::ceil(m_scale.framesPerColumn() * width));
    return painter.fontMetrics().horizontalAdvance(timeText(last)) + labelGap;
}

void fWaveform::startSummary()
{
    // Clearing the last failure lets foldSummary() start summaries again. The progress bar shown
    // here is hidden by the builder's ready or failed signal.
    m_summaryProblem.clear();
    m_summaryProgress->setValue(0);
    m_summaryProgress->show();
    m_summaryBuilder->start({m_fileName, m_layout, m_summaryCache});
}

void fWaveform::recordingChanged()
{
    const QString path = pathText(m_fileName);
    // A file replaced by a new one (Erase) is no longer the file the watcher followed.
    if (!m_watcher->files().contains(path)) {
        m_watcher->addPath(path);
    }
    // A view of the whole recording grows or shrinks with the file, but never below the window's
    // own stretch.
    if (m_wholeRecording) {
        m_framesPerScreen = std::max(recordingWholeFrames(), m_baseFramesPerScreen);
    }
    // Unlike foldSummary(), this does not ask whether the builder is busy or has failed: a changed
    // file makes a summary under way out of date and a failed one worth another try.
    if (summaryKeyOf(m_fileName) != m_summaryBuilder->key()) {
        startSummary();
    }
    redraw();
}

int64_t fWaveform::recordingWholeFrames() const
{
    // Drops a fraction of a frame, and turns the negative count that recordingFrames() gives for a
    // file shorter than its header into 0.
    return std::max<int64_t>(static_cast<int64_t>(recordingFrames()), 0);
}

bool fWaveform::showsWholeRecording() const
{
    // A recording shorter than the window's own stretch counts as shown whole without any zooming,
    // as long as the display starts at frame 1.
    return m_loaded && m_displayStart == 1 && m_framesPerScreen >= recordingWholeFrames();
}

void fWaveform::zoomOut(int anchorX)
{
    setFramesPerScreen(WaveformGeometry::zoomedOut(m_framesPerScreen, m_baseFramesPerScreen,
                                                   recordingWholeFrames()),
                       anchorX);
}

void fWaveform::zoomIn(int anchorX)
{
    setFramesPerScreen(WaveformGeometry::zoomedIn(m_framesPerScreen, m_baseFramesPerScreen,
                                                  recordingWholeFrames()),
                       anchorX);
}

int64_t fWaveform::frameAtColumn(int x) const
{
    // Follows the scale last drawn. The upper limit is the column count itself, so an x at or
    // beyond the right edge gives the frame the next stretch would begin with.
    return m_scale.empty() ? m_displayStart
                           : m_scale.columnStart(std::clamp(x, 0, m_scale.columns));
}

// The frame drawn at column `anchorX` stays there: the new stretch starts that many of its own
// columns before it.
void fWaveform::setFramesPerScreen(int64_t frames, int anchorX)
{
    if (!m_loaded || m_baseFramesPerScreen < 1 || frames == m_framesPerScreen) {
        return;
    }
    const int width = m_graph->width();
    const int x = std::clamp(anchorX, 0, std::max(width - 1, 0));
    // Has to be read before redraw() replaces m_scale, which still describes the stretch on
    // screen.
    const int64_t anchor = frameAtColumn(x);
    const bool zoomed = frames > m_baseFramesPerScreen;
    const WaveformGeometry::Scale next = WaveformGeometry::stretchScale(1, frames, width);
    m_framesPerScreen = frames;
    // Only a stretch wider than the window's own is marked, so recordingChanged() does not start
    // widening an unzoomed window over a short recording.
    m_wholeRecording = zoomed && frames >= recordingWholeFrames();
    // `next` starts at frame 1, so columnStart(x) - 1 is the number of frames before column x. If
    // that is 9000 and the anchor is frame 20001, the new start is 11001. A start below 1 becomes
    // 1, and the anchor then moves off its column.
    m_displayStart = m_wholeRecording || next.empty()
        ? 1
        : std::max<int64_t>(anchor - (next.columnStart(x) - 1), 1);
    showStartOnScrollBar();
    redraw();
}

// The scroll bar's thumb follows a start the zoom moved, without the scroll it would stand for.
void fWaveform::showStartOnScrollBar()
{
    const double frames = recordingFrames();
    if (frames <= 0.0) {
        return;
    }
    // The reverse of the scrolling rule, rounded: start 44100 of 441000 frames puts the thumb at
    // 100 of 1000.
    const double value = std::round(static_cast<double>(m_displayStart) * PositionMax / frames);
    // Without this, valueChanged would run Position_Change(), which sets the engine's start frame
    // and replaces the exact m_displayStart with the coarser frame of the thumb's step.
    const QSignalBlocker quiet(m_position);
    m_position->setValue(static_cast<int>(std::clamp(value, 1.0, double {PositionMax})));
}

void fWaveform::keyPressEvent(QKeyEvent *event)
{
    // The arrows, pages and ends move along the recording as the scroll bar does.
    static const QHash<int, QAbstractSlider::SliderAction> moves {
        {Qt::Key_Left, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_Right, QAbstractSlider::SliderSingleStepAdd},
        {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
        {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
        {Qt::Key_End, QAbstractSlider::SliderToMaximum},
    };
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        return;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoomOut();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        if (moves.contains(event->key()) && m_position->isEnabled()) {
            // Changes the scroll bar's value, so Position_Change() does the rest, just as for the
            // mouse.
            m_position->triggerAction(moves.value(event->key()));
            return;
        }
        QWidget::keyPressEvent(event);
    }
}

void fWaveform::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    // A touchpad turns in many small steps: one zoom step per notch of a mouse wheel's worth.
    const int delta = event->angleDelta().y();
    // Turns in one direction add up, and a change of direction drops the remainder: 80 and 80 make
    // 160, one zoom step with 40 left over; a following -30 then counts from -30, not from 10.
    m_wheelTurned = (m_wheelTurned > 0) == (delta > 0) ? m_wheelTurned + delta : delta;
    // From window to strip coordinates. The result may lie outside the strips;
    // setFramesPerScreen() clamps it.
    const int x = static_cast<int>(std::floor(event->position().x())) - m_graph->x();
    for (; m_wheelTurned >= wheelNotch; m_wheelTurned -= wheelNotch) {
        zoomIn(x);
    }
    for (; m_wheelTurned <= -wheelNotch; m_wheelTurned += wheelNotch) {
        zoomOut(x);
    }
    event->accept();
}

// The engine moves the card's frame on at every pass of its run to the frame being heard (or
// coming in), so the cursor stands where the listener is without guessing ahead.
void fWaveform::followRun()
{
    const OvWaveMultitrack *engine = recording();
    const bool running
        = engine != nullptr && !engine->Stopped() && (engine->Playing() || engine->Recording());
    // Set only when it differs, because setting the interval of an active timer restarts it.
    if (const int interval = running ? followMs : idleFollowMs; m_follow->interval() != interval) {
        m_follow->setInterval(interval);
    }
    // Column -1 stands for no cursor, used whenever no run is going on or the engine no longer
    // belongs to this file.
    m_graph->setCursorColumn(
        running ? WaveformGeometry::columnOfFrame(m_scale, engine->deviceFrame()) : -1);
}

QString fWaveform::timeText(int64_t frame) const
{
    // Both labelSpacing() and the ruler's painting come through here, so the width measured is
    // that of the text drawn.
    if (const OvWaveMultitrack *engine = recording()) {
        return QString::fromStdString(engine->ConvFramesToMinsSecsTenths(frame));
    }
    return QString::fromStdString(formatMinsSecsHundredths(frame, m_sampleRate));
}

double fWaveform::recordingFrames() const
{
    if (OvWaveMultitrack *engine = recording()) {
        return engine->FileSizeInSamples();
    }
    const int64_t length = m_file.length();
    if (length < 0 || !m_layout.usable()) {
        return 0.0;
    }
    // Two bytes to a sample, frameSize samples to a frame: 176444 bytes with a 44-byte header and
    // 2 samples per frame are 44100 frames. The length is asked for at each call, so a growing
    // file is followed.
    return (static_cast<double>(length) - static_cast<double>(m_layout.headerLength))
        / m_layout.frameSize / 2.0;
}

OvWaveMultitrack *fWaveform::recording() const
{
    // Asked anew at every call; callers use the pointer at once and must not keep it, as the
    // engine object can be replaced between two events.
    OvWaveMultitrack *engine = m_source ? m_source() : nullptr;
    if (engine == nullptr || m_fileName.empty() || engine->RecordingFileName() != m_fileName) {
        return nullptr;
    }
    return engine;
}

void fWaveform::showProblem(const QString &problem)
{
    m_problem = problem;
    m_notice->setText(problem);
    m_notice->setVisible(!problem.isEmpty());
}
