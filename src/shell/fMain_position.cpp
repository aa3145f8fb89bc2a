// The position panel (positioning, start and stop scrollbars, the recording switches), the
// protect tab, and which of REC and PLAY the devices allow.

#include "shell/fMain.h"

#include "shell/SpokenReadings.h"

#include "controls/ZTwoWaySwitch.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/AppState.h"
#include "settings/SettingsStore.h"
#include "shell/Prompter.h"
#include "shell/WindowStates.h"
#include "util/Rounding.h"

#include <QAction>
#include <QLabel>
#include <QScrollBar>

// Any value other than Off counts as on. Without a recording, turning on does nothing, while
// turning off still grays the bars.
void fMain::PositioningSwitch_Click()
{
    if (m_positioning->value() != ZTwoWaySwitch::Off) {
        TurnPositioningOn();
    } else {
        TurnPositioningOff();
    }
}

// Covers the bars, times and captions but leaves out the positioning switch, so the user can turn
// positioning on again while the rest is gray.
void fMain::setPositioningControlsEnabled(bool enabled)
{
    for (QWidget *control : std::initializer_list<QWidget *> {
             m_position, m_positionStop, m_timeStart, m_timeEnd, m_timeStartCap, m_timeEndCap}) {
        control->setEnabled(enabled);
    }
}

void fMain::TurnPositioningOn()
{
    if (!m_recording) {
        return;
    }
    m_recording->setPositioningOn(true);
    setPositioningControlsEnabled(true);
    // The recording is given both bar values again, so that its range matches what the panel shows
    // from the moment positioning is on.
    m_recording->ChangePosition(m_position->value(), PositionMax);
    m_recording->ChangePositionStop(m_positionStop->value(), PositionMax);
}

void fMain::TurnPositioningOff()
{
    if (m_recording) {
        m_recording->setPositioningOn(false);
    }
    setPositioningControlsEnabled(false);
}

// Value v stands for the point (v - 1) / 1000 of the way through the recording.
QString fMain::positionTime(int value) const
{
    if (!m_recording) {
        return QString();
    }
    // Held as a double so that dividing by PositionMax keeps the fraction. With 1,000,000 frames
    // and 1000 steps, value 1 gives frame 0, value 251 gives 250,000 and the top value 999,000,
    // one step short of the end.
    const double frames = m_recording->FileSizeInSamples();
    const long long frame = roundHalfEvenInteger((value - 1) * (frames / PositionMax));
    return QString::fromStdString(m_recording->ConvFramesToMinsSecsTenths(frame));
}

// Dragging the start past the stop takes the stop along. With the stop at 400 and the start moved
// to 600, the stop becomes 600 first; its own valueChanged then runs PositionStop_Change, which
// updates the end time and the recording, and only after that is the new start passed on.
void fMain::Position_Change()
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    if (m_positionStop->value() < m_position->value()) {
        m_positionStop->setValue(m_position->value());
    }
    m_timeStart->setText(positionTime(m_position->value()));
    m_recording->ChangePosition(m_position->value(), PositionMax);
}

void fMain::PositionStop_Change()
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    m_timeEnd->setText(positionTime(m_positionStop->value()));
    m_recording->ChangePositionStop(m_positionStop->value(), PositionMax);
}

// Counterpart of DisablePositioningControls: the recording's own flag decides how the switch comes
// back. When positioning is off the bars are left alone, so they stay as gray as they were.
void fMain::RestorePositioningControls()
{
    if (!m_recording) {
        return;
    }
    const bool on = m_recording->PositioningOn();
    if (on) {
        setPositioningControlsEnabled(true);
    }
    m_positioning->setEnabled(true);
    m_positioning->setValue(on ? ZTwoWaySwitch::On : ZTwoWaySwitch::Off);
}

// Changes only the controls. The recording keeps its positioning flag, which is what lets
// RestorePositioningControls bring the earlier state back.
void fMain::DisablePositioningControls()
{
    setPositioningControlsEnabled(false);
    m_positioning->setEnabled(false);
    m_positioning->setValue(ZTwoWaySwitch::Grayed);
}

void fMain::SafeRecord_Click()
{
    if (m_suppressEvents) {
        return;
    }
    m_settings.saveBool(SettingKeys::SafeRecord, m_safeRecord->value() == ZTwoWaySwitch::On);
}

void fMain::DelayedRecording_Click()
{
    if (m_suppressEvents) {
        return;
    }
    m_settings.saveBool(SettingKeys::DelayedRecording,
                        m_delayedRecording->value() == ZTwoWaySwitch::On);
}

void fMain::RecordChannels_Click()
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    // On means two channels, anything else one. The mode is set before the header is updated, so
    // the update works from the new value.
    m_recording->setRecordMode(m_recordChannels->value() == ZTwoWaySwitch::On ? 2 : 1);
    m_recording->UpdateWaveFileHeader();
    // The armed input opens again with the new channel count.
    releaseInput();
    followRecordSelect();
}

void fMain::PlaybackChannels_Click()
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    m_recording->setPlaybackMode(m_playbackChannels->value() == ZTwoWaySwitch::On ? 2 : 1);
    m_recording->UpdateWaveFileHeader();
    // A monitored input is heard again through an output of the new channel count.
    if (!runInProgress()) {
        // Skipped during a run, when the devices are the run's to use.
        releaseInput();
        followRecordSelect();
    }
}

void fMain::ProtectTab_Click()
{
    if (m_suppressEvents || !m_recording) {
        return;
    }
    // Either way the input may no longer be armed, and unprotecting closes the recording.
    releaseInput();
    // The value reads the opposite way to what one might expect: Off is the protected state, and
    // switching to On asks to remove the protection.
    if (m_protectTab->value() == ZTwoWaySwitch::Off) {
        protectRecording();
    } else {
        askToUnprotect();
    }
}

void fMain::protectRecording()
{
    m_recording->setProtectTab(true);
    m_recording->UpdateWaveFileHeader();
    ReleaseRecordSelectors();
    // Keeps followRecordSelect from opening the input again, whatever REC and the monitors say.
    m_recordAllowed = false;
    // PLAY may carry REC's record look; with REC out of use it must play plainly.
    applyKeys(WindowStates::writeProtected);
    setToolEnabled("Erase", false);
    refreshUndoTools();
    m_prompter.message(this,
                       QString::fromStdString(m_recording->RecordingFileName())
                           + QStringLiteral(" is now write protected."),
                       MessageButtons::Ok, Prompter::Icon::Information);
}

// On Yes the flag is cleared and the header updated before reset(), because after it m_recording
// is null and nothing more can be written through it.
void fMain::askToUnprotect()
{
    const MessageResult answer = m_prompter.message(
        this,
        QStringLiteral("You have requested the protection on this song to be removed. Reply 'Y' "
                       "to continue and remove the protection. When you do so, the file will be "
                       "closed, requiring you to deliberately re-open it."),
        MessageButtons::YesNo);
    if (answer == MessageResult::Yes) {
        m_recording->setProtectTab(false);
        m_recording->UpdateWaveFileHeader();
        m_recording.reset();
        ShowNoFileOpen();
        return;
    }
    // The answer was not Yes, so the tab goes back to Off, its protected position. The flag makes
    // ProtectTab_Click return at once should the change reach it, so the recording is not
    // protected a second time.
    m_suppressEvents = true;
    m_protectTab->setValue(ZTwoWaySwitch::Off);
    m_suppressEvents = false;
}

void fMain::SoundCardFunctionControlsEnable()
{
    if (!m_recording) {
        return;
    }
    // Recording needs all three: an unprotected recording, at least one input device and a working
    // input. The result is stored before the keys are applied and is also what followRecordSelect
    // goes by.
    m_recordAllowed
        = !m_recording->ProtectTab() && m_state.WaveInDeviceCount != 0 && m_state.InputOK;
    applyKeys(WindowStates::devicesChecked);
}

// Speaks the texts of the labels and does not ask the recording, so what is heard is what is
// shown. It also works with no recording open.
void fMain::readPosition()
{
    speak(SpokenReadings::position(m_recording != nullptr, m_timePosition->text(),
                                   m_positioning->value() == ZTwoWaySwitch::On, m_timeStart->text(),
                                   m_timeEnd->text()));
}
