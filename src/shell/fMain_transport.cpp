// The transport: REC, PLAY and STOP, the choice between playback, recording and overdub, the
// countdown, and the states of the window's controls around a run.

#include "fMain.h"

#include "AppState.h"
#include "EngineObservers.h"
#include "OvWaveMultitrack.h"
#include "PictureBox.h"
#include "Prompter.h"
#include "Rounding.h"
#include "RunSettings.h"
#include "SettingsStore.h"
#include "ShellSettingKeys.h"
#include "TimeText.h"
#include "TrackColumn.h"
#include "TrackStrip.h"
#include "ZTwoWaySwitch.h"
#include "fDelay.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

namespace {
constexpr int playImageOn = 2;
constexpr int playImageOnForRecording = 5;
} // namespace

void fMain::Play_Click()
{
    if (m_play->value() != ZTwoWaySwitch::On || !m_recording) {
        return;
    }
    if (m_rec->value() != ZTwoWaySwitch::On) {
        StartPlayback();
    } else if (m_recording->NewFile() || !m_state.FullDuplex) {
        StartRecording();
    } else {
        StartEditing();
    }
}

void fMain::RecordSelect_Click()
{
    if (m_rec->value() == ZTwoWaySwitch::On) {
        m_play->setImageOn(playImageOnForRecording);
    } else if (m_rec->value() == ZTwoWaySwitch::Off) {
        m_play->setImageOn(playImageOn);
    }
}

// STOP only clears the run flags; the engine notices, ends the run and returns to the handler
// that started it.
void fMain::Stopp_Click()
{
    clearRunFlags();
}

// Also called when a run call has returned: a run that ended on its own (the end of the
// recording, the stop position, a failure) may leave its flags set, and the window must not
// take them for a run still under way.
void fMain::clearRunFlags()
{
    if (m_recording) {
        m_recording->Recording = false;
        m_recording->Playing = false;
        m_recording->Rendering = false;
    }
}

int fMain::countSelected(Selector selector) const
{
    int count = 0;
    for (int track = 1; track <= noOfTracks(); ++track) {
        const bool set = selector == Selector::Record
            ? m_recording->TrackRecordSetting(track) != 0
            : m_recording->TrackPlaybackSetting(track) != 0;
        count += set;
    }
    return count;
}

void fMain::prepareRunPositions()
{
    if (m_recording->PositioningOn()) {
        m_recording->ChangePosition(m_position->value(), m_position->maximum());
        m_recording->ChangePositionStop(m_positionStop->value(), m_positionStop->maximum());
    }
}

void fMain::applyRunSettings(bool withFileBuffering)
{
    const RunSettings run = readRunSettings(m_settings);
    m_recording->setTimeSlice(run.TimeSlice);
    m_recording->setNoOfBuffers(run.NoOfBuffers);
    m_recording->setBlockSize(run.BlockSize);
    if (withFileBuffering) {
        m_recording->setWindowsFileBuffering(run.WindowsFileBuffering);
    }
}

// The cassette's clock and progress bar show the run about to start from its first frame, not
// where the run before it ended.
void fMain::resetRunReadouts()
{
    m_progress->setValue(m_progress->minimum());
    const int64_t first = m_recording->PositioningOn() ? m_recording->startPosition() : 1;
    m_timePosition->setText(QString::fromStdString(
        formatMinsSecs(roundHalfEven(m_recording->ConvFramesToSecs(first)))));
}

void fMain::AttachChannelMeters()
{
    m_meterObserver = std::make_unique<MeterColumnObserver>(m_strip->meters(noOfTracks()));
    m_recording->oChannelMeter = m_meterObserver.get();
    m_recording->PlaybackMeters = m_playbackMeters->value() == ZTwoWaySwitch::On;
    m_recording->setFastMeters(m_fastMeters->value() == ZTwoWaySwitch::On);
}

void fMain::StartPlayback()
{
    CheckSettings();
    TransportBusyForPlayback();
    prepareRunPositions();
    resetRunReadouts();
    m_progress->show();
    DisableControlsForPlayback();

    QString status;
    if (countSelected(Selector::Playback) == 0) {
        m_prompter.beep();
        status = QStringLiteral("No tracks have been selected for playback!");
    } else {
        ShowMessage(QStringLiteral("Playing.."));
        m_recording->setEndFrame(0);
        m_progressObserver = std::make_unique<ProgressBarObserver>(m_progress);
        m_recording->oProgress = m_progressObserver.get();
        AttachChannelMeters();
        m_recording->setWaveOutDeviceId(m_state.WaveOutDeviceId);
        applyRunSettings(false);
        m_recording->Setup();
        m_recording->oTimeProgress = m_timeObserver.get();
        m_recording->Playing = true;
        m_recording->PlayWave(0);
        clearRunFlags();
        m_recording->oProgress = nullptr;
        status = m_recording->Interrupted ? QStringLiteral("Playback Stopped")
                                          : QStringLiteral("Playback Completed");
    }
    ShowMessage(status);
    TransportIdleAfterPlayback();
    m_progress->hide();
    EnableControlsAfterPlayback();
}

void fMain::StartEditing()
{
    CheckSettings();
    TransportBusyForRecording();
    prepareRunPositions();
    resetRunReadouts();
    m_progress->show();
    DisableControlsForEditing();

    if (countSelected(Selector::Record) == 0) {
        m_prompter.beep();
        ShowMessage(QStringLiteral("No tracks have been selected for recording!"));
    } else if (!countdownAllowsRun()) {
        if (!m_closed) {
            ShowMessage(QStringLiteral("Editing Cancelled"));
        }
    } else {
        ShowMessage(QStringLiteral("Editing.."));
        m_progressObserver = std::make_unique<ProgressBarObserver>(m_progress);
        m_recording->oProgress = m_progressObserver.get();
        applyRunSettings(true);
        m_recording->setWaveInDeviceId(m_state.WaveInDeviceId);
        m_recording->setWaveOutDeviceId(m_state.WaveOutDeviceId);
        m_recording->Recording = true;
        m_recording->Playing = true;
        AttachChannelMeters();
        m_recording->oTimeProgress = m_timeObserver.get();
        m_recording->Setup();
        m_recording->EditWave(0);
        clearRunFlags();
        m_recording->oProgress = nullptr;
        ShowMessage(QStringLiteral("Editing Stopped"));
        if (m_safeRecord->value() == ZTwoWaySwitch::On) {
            ReleaseRecordSelectors();
        }
    }
    if (m_closed) {
        return;
    }
    m_progress->hide();
    TransportIdleAfterRecording();
    EnableControlsAfterEditing();
}

void fMain::StartRecording()
{
    CheckSettings();
    TransportBusyForRecording();
    prepareRunPositions();
    resetRunReadouts();
    DisableControlsForRecording();

    if (countSelected(Selector::Record) == 0) {
        m_prompter.beep();
        ShowMessage(QStringLiteral("No tracks have been selected for recording!"));
    } else if (!countdownAllowsRun()) {
        if (!m_closed) {
            ShowMessage(QStringLiteral("Recording Cancelled"));
        }
    } else {
        m_recording->setWaveInDeviceId(m_state.WaveInDeviceId);
        ShowMessage(QStringLiteral("Recording.."));
        applyRunSettings(true);
        m_recording->Recording = true;
        m_recording->oTimeProgress = m_timeObserver.get();
        m_recording->Setup();
        m_recording->RecordWave(0);
        clearRunFlags();
        ShowMessage(QStringLiteral("Recording Stopped"));
        if (m_safeRecord->value() == ZTwoWaySwitch::On) {
            ReleaseRecordSelectors();
        }
    }
    if (m_closed) {
        return;
    }
    TransportIdleAfterRecording();
    EnableControlsAfterRecording();
}

bool fMain::countdownAllowsRun()
{
    return m_delayedRecording->value() != ZTwoWaySwitch::On || DoDelay();
}

// The countdown sleeps in the event loop between the Timer's ticks; it ends after the stored
// number of seconds, at "Start Now", at Escape or when the window is closed (then no run follows).
bool fMain::DoDelay()
{
    m_delayDone = false;
    m_delayCounter
        = m_settings.readInt(SettingKeys::RecordDelay, ReaderDefaults::RecordDelayCountdown);
    m_timer->setInterval(1000);

    auto *window = new fDelay(this);
    m_delayWindow = window;
    window->showCount(m_delayCounter);
    window->show();
    m_timer->start();
    bool aborted = false;
    while (!m_delayDone && !m_closed) {
        window->showCount(m_delayCounter);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (window->Aborted) {
            aborted = true;
            break;
        }
        if (window->Cancelled) {
            m_timer->stop();
            m_delayCounter = 0;
            m_delayDone = true;
        }
    }
    delete window;
    m_timer->stop();
    return !m_closed && !aborted;
}

fDelay *fMain::countdownWindow() const
{
    return m_delayWindow;
}

void fMain::Timer_Timer()
{
    const int before = m_delayCounter--;
    if (before == 1) {
        m_timer->stop();
        m_delayDone = true;
    }
    // The count ends at 1: the window closes without showing 0.
    if (m_delayWindow && !m_delayDone) {
        m_delayWindow->showCount(m_delayCounter);
    }
}

void fMain::ReleaseRecordSelectors()
{
    for (int track = 1; track <= noOfTracks(); ++track) {
        m_strip->column(track)->setRecordSelector(ZTwoWaySwitch::Off);
        m_recording->setTrackRecordSetting(track, 0);
    }
    m_recording->Update();
    m_recording->UpdateWaveFileHeader();
}
