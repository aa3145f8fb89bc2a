// The track strip: eight columns of record and playback selectors, pan, meter and fader; the
// limit of two record tracks; the per-track states; the window's painted decorations.

#include "fMain.h"

#include "OvWaveMultitrack.h"
#include "PictureBox.h"
#include "Prompter.h"
#include "SettingsStore.h"
#include "ShellLook.h"
#include "ShellSettingKeys.h"
#include "ZBarMeter.h"
#include "ZTwoWaySwitch.h"

#include <QLabel>
#include <QPainter>
#include <QSlider>

namespace {

constexpr int32_t engineTrue = -1;

// Design places of column 1 (tops and sizes, in pixels).
constexpr QRect numberTopPlace(0, 50, 38, 13);
constexpr int recordTop = 69;
constexpr int playbackTop = 92;
constexpr QRect panPlace(0, 114, 49, 17);
constexpr QRect meterPlace(0, 144, 12, 51);
constexpr QRect faderPlace(0, 203, 41, 78);
constexpr QRect numberPlace(0, 284, 38, 13);

QString indexed(const char *name, int track)
{
    return QLatin1String(name) + QLatin1Char('_') + QString::number(track);
}

QLabel *makeTrackNumber(QWidget *parent, const char *name, int track, const QRect &place)
{
    auto *label = new QLabel(QString::number(track), parent);
    label->setObjectName(indexed(name, track));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(ShellLook::font(8.25, true));
    label->setToolTip(QStringLiteral("Track Number"));
    ShellLook::setTextColour(label, ShellLook::lightGrey);
    label->setEnabled(false);
    return label;
}

QSlider *makeSlider(QWidget *parent, const QString &name, Qt::Orientation orientation, int min,
                    int max, int page, const QRect &place)
{
    auto *slider = new QSlider(orientation, parent);
    slider->setObjectName(name);
    slider->setRange(min, max);
    slider->setSingleStep(1);
    slider->setPageStep(page);
    slider->setGeometry(place);
    slider->setMouseTracking(true);
    return slider;
}

ZBarMeter *makeMeter(QWidget *parent, int track)
{
    auto *meter = new ZBarMeter(parent);
    meter->setObjectName(indexed("ChannelMeter", track));
    meter->setNoOfBars(16);
    meter->setMax(32767);
    meter->setRedLine(16384);
    meter->setLogScale(true);
    meter->setBackColor(ShellLook::meterBackground);
    meter->setForeColor(ShellLook::cyan);
    meter->setBorderStyle(ZBarMeter::FixedSingle);
    meter->setGeometry(meterPlace);
    meter->setToolTip(QStringLiteral("Track Peak Level Meter"));
    meter->doResize();
    return meter;
}

int centredLeft(int columnWidth, int controlWidth, int k)
{
    return (columnWidth - controlWidth) / 2 + k * columnWidth + 1;
}

} // namespace

int fMain::noOfTracks() const
{
    return m_recording ? std::clamp(m_recording->NoOfTracks(), 0, int(StripTracks)) : 0;
}

int fMain::columnWidth() const
{
    return m_columns[0].ChannelPan != nullptr ? m_columns[0].ChannelPan->width() + 2
                                              : panPlace.width() + 2;
}

fMain::TrackColumn fMain::makeColumn(int track)
{
    TrackColumn column;
    column.lChannelNoTop = makeTrackNumber(this, "lChannelNoTop", track, numberTopPlace);
    column.lChannelNo = makeTrackNumber(this, "lChannelNo", track, numberPlace);

    column.chRecord = makeSwitch(this, indexed("chRecord", track), m_imageList2, 4, 2, 6, 7);
    column.chRecord->move(0, recordTop);
    column.chRecord->setToolTip(QStringLiteral("Track Record Selector"));
    connect(column.chRecord, &ZTwoWaySwitch::clicked, this,
            [this, track] { chRecord_Click(track); });

    column.chPlayback = makeSwitch(this, indexed("chPlayback", track), m_imageList2, 3, 1, 5, 7);
    column.chPlayback->move(0, playbackTop);
    column.chPlayback->setToolTip(QStringLiteral("Track Playback Selector"));
    connect(column.chPlayback, &ZTwoWaySwitch::clicked, this,
            [this, track] { chPlayback_Click(track); });

    column.ChannelPan
        = makeSlider(this, indexed("ChannelPan", track), Qt::Horizontal, -32, 32, 5, panPlace);
    column.ChannelPan->setToolTip(QStringLiteral("Track Stereo Playback Pan"));
    connect(column.ChannelPan, &QSlider::valueChanged, this,
            [this, track] { ChannelPan_Change(track); });

    column.ChannelMeter = makeMeter(this, track);

    // 0 at the top is full level: the fader reads like a desk's, and the keys move it the way
    // they point.
    column.ChannelVolume
        = makeSlider(this, indexed("ChannelVolume", track), Qt::Vertical, 0, 256, 16, faderPlace);
    column.ChannelVolume->setInvertedAppearance(true);
    column.ChannelVolume->setInvertedControls(true);
    column.ChannelVolume->setToolTip(QStringLiteral("Track Playback Volume Fader"));
    connect(column.ChannelVolume, &QSlider::valueChanged, this,
            [this, track] { ChannelVolume_Change(track); });

    watchForHelp(column.chRecord, "chRecord");
    watchForHelp(column.chPlayback, "chPlayback");
    watchForHelp(column.ChannelPan, "ChannelPan");
    watchForHelp(column.ChannelMeter, "ChannelMeter");
    watchForHelp(column.ChannelVolume, "ChannelVolume");
    return column;
}

void fMain::placeColumn(int k)
{
    const TrackColumn &column = m_columns[static_cast<size_t>(k)];
    const int width = columnWidth();
    const std::initializer_list<QWidget *> controls
        = {column.lChannelNoTop, column.chRecord,      column.chPlayback, column.ChannelPan,
           column.ChannelMeter,  column.ChannelVolume, column.lChannelNo};
    for (QWidget *control : controls) {
        control->move(centredLeft(width, control->width(), k), control->y());
    }
}

void fMain::BuildTrackStrip(int n)
{
    const int tracks = std::clamp(n, 1, int(StripTracks));
    for (int track = 1; track <= tracks; ++track) {
        TrackColumn &column = m_columns[static_cast<size_t>(track - 1)];
        if (column.chRecord == nullptr) {
            column = makeColumn(track);
        }
    }
    for (int k = 0; k < tracks; ++k) {
        placeColumn(k);
    }
}

void fMain::chRecord_Click(int index)
{
    if (m_suppressEvents) {
        return;
    }
    int on = 0;
    for (const TrackColumn &column : m_columns) {
        on += column.chRecord != nullptr && column.chRecord->value() == ZTwoWaySwitch::On;
    }
    if (on >= 3) {
        m_prompter.beep();
        ShowMessage(QStringLiteral("No more than two tracks can be set to record at a time"));
        m_columns[static_cast<size_t>(index - 1)].chRecord->setValue(ZTwoWaySwitch::Off);
        return;
    }
    if (!m_recording) {
        return;
    }
    for (int track = 1; track <= noOfTracks(); ++track) {
        const int value = m_columns[static_cast<size_t>(track - 1)].chRecord->value();
        if (value == ZTwoWaySwitch::On || value == ZTwoWaySwitch::Off) {
            m_recording->setTrackRecordSetting(track, value == ZTwoWaySwitch::On ? engineTrue : 0);
        }
    }
    m_recording->Update();
    m_recording->UpdateWaveFileHeader();
}

void fMain::chPlayback_Click(int)
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    for (int track = 1; track <= noOfTracks(); ++track) {
        const int value = m_columns[static_cast<size_t>(track - 1)].chPlayback->value();
        if (value == ZTwoWaySwitch::On || value == ZTwoWaySwitch::Off) {
            m_recording->setTrackPlaybackSetting(track,
                                                 value == ZTwoWaySwitch::On ? engineTrue : 0);
        }
    }
    m_recording->Update();
    m_recording->UpdateWaveFileHeader();
}

void fMain::ChannelVolume_Change(int index)
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    m_recording->setTrackPlaybackVolume(
        index, m_columns[static_cast<size_t>(index - 1)].ChannelVolume->value());
    m_recording->UpdateWaveFileHeader();
}

void fMain::ChannelPan_Change(int index)
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    m_recording->setTrackPlaybackPan(index,
                                     m_columns[static_cast<size_t>(index - 1)].ChannelPan->value());
    m_recording->UpdateWaveFileHeader();
}

void fMain::PlaybackMeters_Click()
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    const bool on = m_playbackMeters->value() == ZTwoWaySwitch::On;
    m_recording->PlaybackMeters = on;
    m_settings.saveBool(SettingKeys::PlaybackMeters, on);
    if (!on) {
        for (int track = 1; track <= noOfTracks(); ++track) {
            m_columns[static_cast<size_t>(track - 1)].ChannelMeter->setValue(0);
        }
    }
}

// The faster, averaging peak measurement: passed to the engine at once (a run in progress picks
// it up with its next buffer) and stored like the other switches.
void fMain::FastMeters_Click()
{
    if (m_suppressEvents) {
        return;
    }
    const bool on = m_fastMeters->value() == ZTwoWaySwitch::On;
    if (m_recording) {
        m_recording->setFastMeters(on);
    }
    m_settings.saveBool(ShellSettingKeys::FastMeters, on);
}

void fMain::LoadStripFromRecording()
{
    const int tracks = noOfTracks();
    for (int track = 1; track <= tracks; ++track) {
        TrackColumn &column = m_columns[static_cast<size_t>(track - 1)];
        EnableTrack(track);
        column.ChannelVolume->setValue(m_recording->TrackPlaybackVolume(track));
        column.ChannelPan->setValue(m_recording->TrackPlaybackPan(track));
        column.chRecord->setValue(m_recording->TrackRecordSetting(track) != 0 ? 1 : 0);
        column.chPlayback->setValue(m_recording->TrackPlaybackSetting(track) != 0 ? 1 : 0);
    }
    for (int track = tracks + 1; track <= StripTracks; ++track) {
        DisableTrackCompletely(track);
    }
}

void fMain::setTrackEnabled(int track, bool enabled)
{
    const TrackColumn &column = m_columns[static_cast<size_t>(track - 1)];
    column.chRecord->setEnabled(enabled);
    column.chPlayback->setEnabled(enabled);
    column.ChannelVolume->setEnabled(enabled);
    column.ChannelPan->setEnabled(enabled);
}

void fMain::EnableTrack(int track)
{
    const TrackColumn &column = m_columns[static_cast<size_t>(track - 1)];
    setTrackEnabled(track, true);
    column.ChannelMeter->setEnabled(true);
    column.lChannelNoTop->setEnabled(true);
    column.lChannelNo->setEnabled(true);
}

void fMain::EnableTrackAfterPlayback(int track)
{
    const TrackColumn &column = m_columns[static_cast<size_t>(track - 1)];
    column.chRecord->setEnabled(true);
    column.lChannelNoTop->setEnabled(true);
    column.lChannelNo->setEnabled(true);
}

void fMain::DisableTrack(int track)
{
    setTrackEnabled(track, false);
}

// The engine reads the record selection on every buffer of an overdub, so a selector changed
// during the run (or its countdown) would send the rest of the take to another track; the mix
// controls stay usable.
void fMain::DisableTrackForEditing(int track)
{
    m_columns[static_cast<size_t>(track - 1)].chRecord->setEnabled(false);
}

void fMain::DisableTrackForPlayback(int track)
{
    m_columns[static_cast<size_t>(track - 1)].chRecord->setEnabled(false);
}

void fMain::DisableTrackCompletely(int track)
{
    const TrackColumn &column = m_columns[static_cast<size_t>(track - 1)];
    setTrackEnabled(track, false);
    column.chRecord->setValue(ZTwoWaySwitch::Grayed);
    column.chPlayback->setValue(ZTwoWaySwitch::Grayed);
    column.ChannelMeter->setEnabled(false);
}

void fMain::DisableTrackAndReset(int track)
{
    const TrackColumn &column = m_columns[static_cast<size_t>(track - 1)];
    const bool suppressed = m_suppressEvents;
    m_suppressEvents = true;
    setTrackEnabled(track, false);
    column.chRecord->setValue(ZTwoWaySwitch::Off);
    column.chPlayback->setValue(ZTwoWaySwitch::Off);
    column.ChannelVolume->setValue(0);
    column.ChannelPan->setValue(0);
    column.ChannelMeter->setValue(0);
    column.ChannelMeter->setEnabled(false);
    column.lChannelNoTop->setEnabled(false);
    column.lChannelNo->setEnabled(false);
    m_suppressEvents = suppressed;
}

void fMain::PaintDecorations(QPainter &painter)
{
    const TrackColumn &first = m_columns[0];
    if (first.lChannelNoTop != nullptr) {
        const int top = first.lChannelNoTop->geometry().top();
        const int bottom = first.lChannelNo->geometry().bottom();
        for (int k = 1; k < StripTracks; ++k) {
            const int x = k * columnWidth();
            painter.fillRect(QRect(x, top, 1, bottom - top + 1), QColor(0x80, 0x80, 0x80));
            painter.fillRect(QRect(x + 1, top, 1, bottom - top + 1), Qt::white);
        }
    }

    const auto bevel = [&painter](const QRect &around, int out, const QColor &topLeft,
                                  const QColor &bottomRight) {
        const QRect r = around.adjusted(-out, -out, out, out);
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    };
    for (int out = 1; out <= 3; ++out) {
        bevel(m_cassette->geometry(), out, QColor(0xAA, 0xAA, 0xAA), QColor(0x60, 0x60, 0x60));
    }
    for (const QWidget *grooved :
         {static_cast<const QWidget *>(m_title), static_cast<const QWidget *>(m_positionPanel),
          static_cast<const QWidget *>(m_helpPanel)}) {
        bevel(grooved->geometry(), 2, QColor(0xA0, 0xA0, 0xA0), QColor(0xDD, 0xDD, 0xDD));
        bevel(grooved->geometry(), 1, QColor(0xDD, 0xDD, 0xDD), QColor(0xA0, 0xA0, 0xA0));
    }
}
