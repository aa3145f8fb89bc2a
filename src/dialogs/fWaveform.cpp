#include "dialogs/fWaveform.h"

#include "dialogs/fWaveformGeometry.h"
#include "dialogs/fWaveformPainting.h"
#include "dialogs/fWaveformPicture.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/TimeText.h"
#include "util/OvGen.h"
#include "util/Rounding.h"
#include "util/Twips.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>

#include <algorithm>

namespace {

const QString applicationTitle = QStringLiteral("Tamrix");

constexpr double windowWidthTwips = 4680;
constexpr double windowHeightTwips = 3720;
constexpr double trackLabelWidthTwips = 300;
constexpr double trackLabelHeightTwips = 315;
constexpr double timeScaleHeightTwips = 405;
constexpr int noticeMargin = 8;

QString pathText(const std::string &path)
{
    return QString::fromStdString(path);
}

} // namespace

fWaveform::fWaveform(RecordingSource recording, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_source(std::move(recording))
    , m_graph(new WaveformPicture(WaveformPainting::graphBackground, this))
    , m_timeScale(new WaveformPicture(WaveformPainting::rulerBackground, this))
    , m_position(new QScrollBar(Qt::Horizontal, this))
    , m_notice(new QLabel(m_graph))
{
    setObjectName(QStringLiteral("fWaveform"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(applicationTitle + QStringLiteral(" - Waveform Display"));
    resize(twipsToPixels(windowWidthTwips, this), twipsToPixels(windowHeightTwips, this));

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
    m_loaded = true;
    OvWaveMultitrack *engine = m_source ? m_source() : nullptr;
    if (engine == nullptr) {
        m_openProblem = QStringLiteral("No recording is open.");
        return;
    }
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
    m_framesPerScreen = m_layout.tracks * WaveformGeometry::FramesPerScreen / m_layout.frameSize;
}

void fWaveform::Form_Resize()
{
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
    for (int i = 1; i <= m_layout.tracks; ++i) {
        if (i > static_cast<int>(m_trackLabels.size())) {
            auto *label = new QLabel(QString::number(i), this);
            label->setObjectName(QStringLiteral("lTrackNo_%1").arg(i));
            label->setAlignment(m_trackLabels.front()->alignment());
            label->resize(labelSize);
            m_trackLabels.push_back(label);
        }
        QLabel *label = m_trackLabels[static_cast<size_t>(i - 1)];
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
    if (!m_openProblem.isEmpty() || !readStretch(width)) {
        showProblem(m_openProblem.isEmpty() ? m_problem : m_openProblem);
        m_graph->clear();
        m_timeScale->clear();
        return;
    }
    showProblem(QString());

    QImage ruler = m_timeScale->blankImage();
    {
        QPainter painter(&ruler);
        painter.setFont(m_timeScale->font());
        WaveformPainting::paintRuler(
            painter,
            WaveformGeometry::ruler(m_sampleRate, m_framesPerColumn, width, m_displayStart),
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
}

bool fWaveform::readStretch(int width)
{
    m_framesPerColumn = WaveformGeometry::framesPerPixel(m_framesPerScreen, width);
    const int columns
        = WaveformGeometry::visibleColumns(m_framesPerScreen, m_framesPerColumn, width);
    const int64_t frames = std::min<int64_t>(m_framesPerScreen, columns * m_framesPerColumn);
    std::string error;
    if (!m_file.readColumns(m_layout, m_displayStart, frames, m_framesPerColumn, m_columns,
                            error)) {
        m_problem = QStringLiteral("The recording file (%1) cannot be read: %2.")
                        .arg(pathText(m_fileName), QString::fromStdString(error));
        return false;
    }
    return true;
}

QString fWaveform::timeText(int64_t frame) const
{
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
    return (static_cast<double>(length) - static_cast<double>(m_layout.headerLength))
        / m_layout.frameSize / 2.0;
}

OvWaveMultitrack *fWaveform::recording() const
{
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
