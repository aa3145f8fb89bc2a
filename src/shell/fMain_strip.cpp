// The track strip's side of the window: what the user does in the strip reaches the engine and
// the recording's header; the limit of two record tracks; loading the strip from a recording; the
// window's painted decorations.

#include "shell/fMain.h"

#include "controls/ZTwoWaySwitch.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/RecordTrackLimit.h"
#include "settings/MonitorSettings.h"
#include "settings/SettingsStore.h"
#include "shell/ArmedInput.h"
#include "shell/InstantHelpTexts.h"
#include "shell/PictureBox.h"
#include "shell/Prompter.h"
#include "shell/ShellSettingKeys.h"
#include "shell/TrackColumn.h"
#include "shell/TrackStrip.h"

#include <QLabel>
#include <QPainter>

namespace {

constexpr int32_t engineTrue = -1;
// The strip starts at the upper track numbers.
constexpr QPoint stripPlace(0, 50);

// The engine's setting for a selector; none for a grayed one, which changes nothing.
std::optional<int32_t> selectorSetting(int value)
{
    if (value == ZTwoWaySwitch::On || value == ZTwoWaySwitch::Off) {
        return value == ZTwoWaySwitch::On ? engineTrue : 0;
    }
    return std::nullopt;
}

} // namespace

int fMain::noOfTracks() const
{
    return m_recording ? std::clamp(m_recording->NoOfTracks(), 0, int(StripTracks)) : 0;
}

void fMain::buildStrip(const ZImageList &selectors)
{
    m_strip = new TrackStrip(selectors, this);
    m_strip->move(stripPlace);
    connect(m_strip, &TrackStrip::recordSelectorClicked, this, &fMain::chRecord_Click);
    connect(m_strip, &TrackStrip::playbackSelectorClicked, this, &fMain::chPlayback_Click);
    connect(m_strip, &TrackStrip::monitorClicked, this, &fMain::chMonitor_Click);
    connect(m_strip, &TrackStrip::volumeMoved, this, &fMain::ChannelVolume_Change);
    connect(m_strip, &TrackStrip::panMoved, this, &fMain::ChannelPan_Change);
    connectSoundFiles();
    connect(m_strip, &TrackStrip::pointerOver, this, [this](const QString &control) {
        ShowInstantHelp(InstantHelpTexts::forControl(control));
    });
}

void fMain::chRecord_Click(int index)
{
    if (m_suppressEvents) {
        return;
    }
    if (tooManyRecordTracks(m_strip->recordSelectorsOn())) {
        m_prompter.beep();
        ShowMessage(QString::fromLatin1(recordTrackLimitMessage));
        m_strip->column(index)->setRecordSelector(ZTwoWaySwitch::Off);
        return;
    }
    if (m_recording) {
        storeSelectors(Selector::Record);
        followRecordSelect();
    }
}

void fMain::chPlayback_Click(int)
{
    if (!m_suppressEvents && m_recording) {
        storeSelectors(Selector::Playback);
    }
}

// Every selector of the recording's tracks into the engine and the header.
void fMain::storeSelectors(Selector selector)
{
    const bool record = selector == Selector::Record;
    for (int track = 1; track <= noOfTracks(); ++track) {
        const TrackColumn *column = m_strip->column(track);
        const auto setting
            = selectorSetting(record ? column->recordSelector() : column->playbackSelector());
        if (setting && record) {
            m_recording->setTrackRecordSetting(track, *setting);
        } else if (setting) {
            m_recording->setTrackPlaybackSetting(track, *setting);
        }
    }
    m_recording->Update();
    m_recording->UpdateWaveFileHeader();
}

// Heard at once, in a run too; kept for the recording in the settings store, as its file has no
// room for it. It may open or close the input the window monitors while no run goes on.
void fMain::chMonitor_Click(int index)
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    m_recording->setTrackMonitorSetting(index, m_strip->column(index)->monitor());
    storeMonitors();
    followRecordSelect();
}

void fMain::storeMonitors()
{
    TrackMonitors monitors {};
    for (int track = 1; track <= noOfTracks(); ++track) {
        monitors[size_t(track - 1)] = m_recording->TrackMonitorSetting(track);
    }
    const QString path = QString::fromStdString(m_recording->RecordingFileName());
    if (!saveTrackMonitors(m_settings, path, monitors)) {
        ShowMessage(QStringLiteral("The monitor settings could not be kept: the settings store "
                                   "cannot be written."));
    }
}

void fMain::ChannelVolume_Change(int index, int value)
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    m_recording->setTrackPlaybackVolume(index, value);
    m_recording->UpdateWaveFileHeader();
    m_armedInput->valuesChanged();
}

void fMain::ChannelPan_Change(int index, int value)
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    m_recording->setTrackPlaybackPan(index, value);
    m_recording->UpdateWaveFileHeader();
    m_armedInput->valuesChanged();
}

void fMain::PlaybackMeters_Click()
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    const bool on = m_playbackMeters->value() == ZTwoWaySwitch::On;
    m_recording->setPlaybackMeters(on);
    m_settings.saveBool(SettingKeys::PlaybackMeters, on);
    if (!on) {
        m_strip->clearMeters(noOfTracks());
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
    const TrackMonitors monitors
        = storedTrackMonitors(m_settings, QString::fromStdString(m_recording->RecordingFileName()));
    for (int track = 1; track <= tracks; ++track) {
        TrackColumn *column = m_strip->column(track);
        m_strip->EnableTrack(track);
        m_recording->setTrackMonitorSetting(track, monitors[size_t(track - 1)]);
        column->setMonitor(m_recording->TrackMonitorSetting(track));
        column->setVolume(m_recording->TrackPlaybackVolume(track));
        column->setPan(m_recording->TrackPlaybackPan(track));
        column->setRecordSelector(m_recording->TrackRecordSetting(track) != 0 ? 1 : 0);
        column->setPlaybackSelector(m_recording->TrackPlaybackSetting(track) != 0 ? 1 : 0);
    }
    for (int track = tracks + 1; track <= StripTracks; ++track) {
        m_strip->DisableTrackCompletely(track);
    }
}

// The strip draws its own grooves; the window draws the bevel around the cassette and the grooves
// around the title and the two panels.
void fMain::PaintDecorations(QPainter &painter)
{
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
