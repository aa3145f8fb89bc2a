// The transport: REC, PLAY and STOP, the choice between playback, recording and overdub, the
// countdown and the start of each run. The states of the window's controls around a run are
// tables in fMain_states.cpp.

#include "shell/fMain.h"

#include "controls/ZTwoWaySwitch.h"
#include "dialogs/fDelay.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/TimeText.h"
#include "engine/format/TrackSound.h"
#include "settings/AppState.h"
#include "settings/RunPreparation.h"
#include "settings/SettingsStore.h"
#include "settings/TakeAlignment.h"
#include "shell/ArmedInput.h"
#include "shell/EngineObservers.h"
#include "shell/PictureBox.h"
#include "shell/Prompter.h"
#include "shell/ShellSettingKeys.h"
#include "shell/TrackColumn.h"
#include "shell/TrackStrip.h"
#include "util/Rounding.h"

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

// "track 4", "tracks 4 and 8".
QString trackList(const QStringList &numbers)
{
    if (numbers.size() == 1) {
        return QStringLiteral("track ") + numbers.front();
    }
    return QStringLiteral("tracks ") + numbers.mid(0, numbers.size() - 1).join(QStringLiteral(", "))
        + QStringLiteral(" and ") + numbers.back();
}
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

// STOP only clears the run's continue flags; the engine notices, ends the run and returns to the
// handler that started it.
void fMain::Stopp_Click()
{
    if (m_recording) {
        m_recording->runState().userStop();
    }
}

void fMain::prepareRunPositions()
{
    if (m_recording->PositioningOn()) {
        m_recording->ChangePosition(m_position->value(), m_position->maximum());
        m_recording->ChangePositionStop(m_positionStop->value(), m_positionStop->maximum());
    }
}

// The cassette's clock and progress bar show the run about to start from its first frame, not
// where the run before it ended.
void fMain::resetRunReadouts()
{
    m_progress->setValue(m_progress->minimum());
    const int64_t first = m_recording->PositioningOn() ? m_recording->startPosition() : 1;
    m_timePosition->setText(QString::fromStdString(
        formatMinsSecs(roundHalfEvenInteger(m_recording->ConvFramesToSecs(first)))));
}

// The window's widgets as the run's observers; the progress bar only where the run shows it.
RunObservers fMain::runObservers(bool withProgress)
{
    RunObservers observers;
    if (withProgress) {
        m_progressObserver = std::make_unique<ProgressBarObserver>(m_progress);
        observers.progress = m_progressObserver.get();
    }
    observers.time = m_timeObserver.get();
    m_meterObserver = std::make_unique<MeterColumnObserver>(m_strip->meters(noOfTracks()));
    observers.meters = m_meterObserver.get();
    observers.playbackMeters = m_playbackMeters->value() == ZTwoWaySwitch::On;
    observers.fastMeters = m_fastMeters->value() == ZTwoWaySwitch::On;
    return observers;
}

void fMain::StartPlayback()
{
    CheckSettings();
    TransportBusyForPlayback();
    prepareRunPositions();
    resetRunReadouts();
    m_progress->show();
    DisableControlsForPlayback();

    if (const auto missing = missingTracks(*m_recording, RunKind::Playback)) {
        m_prompter.beep();
        ShowMessage(QString::fromStdString(*missing));
    } else {
        ShowMessage(QStringLiteral("Playing.."));
        // A monitor that is on holds the input and an output of its own: the run has them.
        m_armedInput->release();
        m_recording->setEndFrame(0);
        prepareRun(*m_recording, RunKind::Playback, m_settings, m_state, runObservers(true));
        m_recording->PlayWave(0);
        m_recording->oProgress = nullptr;
        ShowMessage(m_recording->Interrupted() ? QStringLiteral("Playback Stopped")
                                               : QStringLiteral("Playback Completed"));
    }
    TransportIdleAfterPlayback();
    m_progress->hide();
    EnableControlsAfterPlayback();
    followRecordSelect();
}

void fMain::StartEditing()
{
    CheckSettings();
    TransportBusyForRecording();
    prepareRunPositions();
    resetRunReadouts();
    m_progress->show();
    DisableControlsForEditing();

    if (const auto missing = missingTracks(*m_recording, RunKind::Overdub)) {
        m_prompter.beep();
        ShowMessage(QString::fromStdString(*missing));
    } else if (!countdownAllowsRun()) {
        if (!m_closed) {
            ShowMessage(QStringLiteral("Editing Cancelled"));
        }
    } else {
        ShowMessage(QStringLiteral("Editing.."));
        m_armedInput->release();
        prepareRun(*m_recording, RunKind::Overdub, m_settings, m_state, runObservers(true));
        const bool taken = takeWentIn(m_recording->EditWave(0));
        m_recording->oProgress = nullptr;
        keepTakeShift(*m_recording, m_settings);
        ShowMessage(taken ? QStringLiteral("Editing Stopped")
                            + QString::fromStdString(takeOutOfStepText(m_recording->LastTake()))
                          : QStringLiteral("Editing Failed"));
        if (taken && m_safeRecord->value() == ZTwoWaySwitch::On) {
            ReleaseRecordSelectors();
        }
    }
    if (m_closed) {
        return;
    }
    m_progress->hide();
    TransportIdleAfterRecording();
    EnableControlsAfterEditing();
    followRecordSelect();
}

void fMain::StartRecording()
{
    CheckSettings();
    TransportBusyForRecording();
    prepareRunPositions();
    resetRunReadouts();
    DisableControlsForRecording();

    if (const auto missing = missingTracks(*m_recording, RunKind::Recording)) {
        m_prompter.beep();
        ShowMessage(QString::fromStdString(*missing));
    } else if (!plainRecordingAgreed()) {
        ShowMessage(QStringLiteral("Recording Cancelled"));
    } else if (!countdownAllowsRun()) {
        if (!m_closed) {
            ShowMessage(QStringLiteral("Recording Cancelled"));
        }
    } else {
        ShowMessage(QStringLiteral("Recording.."));
        m_armedInput->release();
        prepareRun(*m_recording, RunKind::Recording, m_settings, m_state, runObservers(false));
        const bool taken = takeWentIn(m_recording->RecordWave(0));
        ShowMessage(taken ? QStringLiteral("Recording Stopped")
                          : QStringLiteral("Recording Failed"));
        if (taken && m_safeRecord->value() == ZTwoWaySwitch::On) {
            ReleaseRecordSelectors();
        }
    }
    if (m_closed) {
        return;
    }
    TransportIdleAfterRecording();
    EnableControlsAfterRecording();
    followRecordSelect();
}

// A plain recording writes whole frames: over the take, the tracks not set to record get
// silence. Where they hold sound there (REC and PLAY on a recording with sound, without full
// duplex) the user is asked first.
bool fMain::plainRecordingAgreed()
{
    if (m_recording->NewFile()) {
        return true;
    }
    std::vector<bool> others;
    QStringList armed;
    for (int track = 1; track <= m_recording->FrameSize(); ++track) {
        const bool records = track <= noOfTracks() && m_recording->TrackRecordSetting(track) != 0;
        others.push_back(!records);
        if (records) {
            armed << QString::number(track);
        }
    }
    const int64_t from = m_recording->PositioningOn() ? m_recording->startPosition() : 1;
    const auto sound
        = soundOnTracks(m_recording->RecordingFileName(), m_recording->WaveFileHeaderLength(),
                        m_recording->FrameSize(), from, others);
    if (!sound || armed.isEmpty()) {
        return true;
    }
    const auto time = [this](int64_t frames) {
        return QString::fromStdString(m_recording->ConvFramesToMinsSecsTenths(frames));
    };
    const QString question
        = QStringLiteral("This sound card cannot record and play at once, so %1 will be recorded "
                         "without playback and, as far as the take goes, the other tracks will be "
                         "replaced by silence from %2 to %3. Record anyway?")
              .arg(trackList(armed), time(sound->first - 1), time(sound->last));
    return m_prompter.message(this, question, MessageButtons::YesNo) == MessageResult::Yes;
}

// A take failed before anything of it was written (the run has told why) leaves the recording
// as it was: nothing to keep safe, and the record selectors stay as they are for another try.
bool fMain::takeWentIn(bool runEnded) const
{
    return runEnded || m_recording->TotalBytesWritten > 0;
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
