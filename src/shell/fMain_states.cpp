// The window's states around a run and when a recording opens or closes: the transport keys and
// the rest of the window, each state one row of a table, each state routine one row applied.

#include "shell/fMain.h"

#include "controls/ZTwoWaySwitch.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/AppState.h"
#include "shell/PictureBox.h"
#include "shell/TrackStrip.h"
#include "shell/WindowStates.h"

#include <QLabel>
#include <QToolBar>

namespace {

using namespace WindowStates;

// RecordSelect_Click in fMain_transport.cpp sets this same picture number when REC goes Off, and 5
// when it goes On, so the two constants must stay equal.
constexpr int playImageOn = 2;

using enum ControlsState::Change;
using enum ControlsState::Positioning;
using enum ControlsState::Picture;
constexpr KeysState recAndPlayBusy {busy, busy};
constexpr KeysState playBusy {busyIfUsable, busy};
constexpr KeysState recReleased {released, keep, keep, plain};

// The rest of the window. A row: the per-track routine; REC and PLAY; the toolbar, the channel
// switches, the protect tab and the help area; the positioning controls; the picture in front.
constexpr ControlsState disableControlsForRecording {&TrackStrip::DisableTrack, recAndPlayBusy,
                                                     Disable, DisablePositioning, Cassette};
// Differs from the recording row only in the per-track routine; keys, toolbar, positioning and
// picture are treated alike.
constexpr ControlsState disableControlsForEditing {
    &TrackStrip::DisableTrackForEditing, recAndPlayBusy, Disable, DisablePositioning, Cassette};
// KeepPositioning matches no branch in applyControls, so the positioning controls stay as they are
// during playback. The row that ends playback keeps them too, as there is nothing to restore.
constexpr ControlsState disableControlsForPlayback {&TrackStrip::DisableTrackForPlayback, playBusy,
                                                    Disable, KeepPositioning, Cassette};
constexpr ControlsState enableControlsAfterRecording {&TrackStrip::EnableTrack, recReleased, Enable,
                                                      RestorePositioning, CassetteAndLogo};
// The empty keys entry takes the defaults of KeysState; StartEditing has already called
// TransportIdleAfterRecording by the time this row is applied.
constexpr ControlsState enableControlsAfterEditing {
    &TrackStrip::EnableTrack, {}, Enable, RestorePositioning, CassetteAndLogo};
constexpr ControlsState enableControlsAfterPlayback {
    &TrackStrip::EnableTrackAfterPlayback, {}, Enable, KeepPositioning, CassetteAndLogo};

// The toolbar's file commands by state (the other commands are always enabled).
enum class Tool : std::uint8_t { Enabled, Disabled, UnlessProtected, WithDevices };
// Undo and Redo have no row, because refreshUndoTools decides them from the journal.
struct ToolRow
{
    const char *key;
    Tool noRecording;
    Tool recordingOpen;
};
// clang-format off
constexpr ToolRow toolStates[] = {
    {"New",      Tool::Enabled,  Tool::Enabled},
    {"Open",     Tool::Enabled,  Tool::Enabled},
    {"Close",    Tool::Disabled, Tool::Enabled},
    {"Erase",    Tool::Disabled, Tool::UnlessProtected},
    {"Mixdown",  Tool::Disabled, Tool::Enabled},
    {"Bounce",   Tool::Disabled, Tool::Enabled},
    {"Waveform", Tool::Disabled, Tool::WithDevices},
    {"Tempo",    Tool::Disabled, Tool::Enabled},
    {"Help",     Tool::Enabled,  Tool::Enabled},
};
// clang-format on

void setKey(ZTwoWaySwitch *key, KeyState state)
{
    switch (state) {
    case KeyState::Keep:
        return;
    // Only the enabled flag changes here, so a PLAY that is On still reads On while it is locked.
    case KeyState::Busy:
    case KeyState::Usable:
        key->setEnabled(state == KeyState::Usable);
        return;
    case KeyState::Ready:
        key->setEnabled(true);
        key->setValue(ZTwoWaySwitch::Off);
        return;
    // The opposite of Busy: the value goes to Off and the enabled flag is left alone.
    case KeyState::Released:
        key->setValue(ZTwoWaySwitch::Off);
        return;
    case KeyState::Grayed:
        key->setEnabled(false);
        key->setValue(ZTwoWaySwitch::Grayed);
        return;
    }
}

} // namespace

bool fMain::playAllowed() const
{
    return m_state.WaveOutDeviceCount != 0 && m_state.OutputOK;
}

void fMain::applyKeys(const KeysState &keys)
{
    if (keys.plainPlay) {
        m_play->setImageOn(playImageOn);
    }
    // Each key carries two states, and the device checks choose between them at the moment the row
    // is applied. STOP depends on no device, so its usable state is taken outright.
    setKey(m_rec, m_recordAllowed ? keys.rec.usable : keys.rec.unusable);
    setKey(m_play, playAllowed() ? keys.play.usable : keys.play.unusable);
    setKey(m_stop, keys.stop.usable);
}

void fMain::applyControls(const ControlsState &state)
{
    // Tracks count from 1; with no recording open noOfTracks() is 0 and the strip is left
    // untouched.
    for (int track = 1; track <= noOfTracks(); ++track) {
        (m_strip->*state.tracks)(track);
    }
    if (state.runControls != Keep) {
        const bool enabled = state.runControls == Enable;
        m_toolbar->setEnabled(enabled);
        // Must come after the toolbar's setEnabled: takeBackRefusal reads the toolbar's enabled
        // flag and takes a disabled one for a run going on. Called earlier, it would leave Undo
        // and Redo in the state before the change.
        refreshUndoTools();
        m_playbackChannels->setEnabled(enabled);
        m_recordChannels->setEnabled(enabled);
        m_protectTab->setEnabled(enabled);
        m_help->setVisible(enabled);
    }
    applyKeys(state.keys);
    if (state.positioning == DisablePositioning) {
        DisablePositioningControls();
    } else if (state.positioning == RestorePositioning) {
        RestorePositioningControls();
    }
    if (state.front == Cassette) {
        ShowCassette();
    } else if (state.front == CassetteAndLogo) {
        ShowCassetteAndLogo();
    }
}

void fMain::applyToolStates(bool recordingOpen)
{
    // Either kind of device is enough: one input and no output gives 1, which passes.
    const bool devices = m_state.WaveInDeviceCount + m_state.WaveOutDeviceCount > 0;
    for (const ToolRow &row : toolStates) {
        const Tool use = recordingOpen ? row.recordingOpen : row.noRecording;
        // The protect tab is read only for UnlessProtected, which stands only in the recordingOpen
        // column. Passing true therefore requires m_recording to be set.
        setToolEnabled(row.key,
                       use == Tool::Enabled
                           || (use == Tool::UnlessProtected && !m_recording->ProtectTab())
                           || (use == Tool::WithDevices && devices));
    }
    refreshUndoTools();
}

void fMain::TransportBusyForRecording()
{
    applyKeys(transportBusyForRecording);
}

void fMain::TransportBusyForPlayback()
{
    applyKeys(transportBusyForPlayback);
}

// Ends overdubs as well as recordings, and also runs that were refused or cancelled; after the
// window has closed it is skipped.
void fMain::TransportIdleAfterRecording()
{
    applyKeys(transportIdleAfterRecording);
}

void fMain::TransportIdleAfterPlayback()
{
    applyKeys(transportIdleAfterPlayback);
}

// Applied before the countdown, whose loop keeps processing events, so the controls are already
// locked while the user waits.
void fMain::DisableControlsForRecording()
{
    applyControls(disableControlsForRecording);
}

void fMain::DisableControlsForEditing()
{
    applyControls(disableControlsForEditing);
}

void fMain::DisableControlsForPlayback()
{
    applyControls(disableControlsForPlayback);
}

void fMain::EnableControlsAfterRecording()
{
    applyControls(enableControlsAfterRecording);
}

void fMain::EnableControlsAfterEditing()
{
    applyControls(enableControlsAfterEditing);
}

// StartPlayback reaches this even when missing tracks kept the run from starting, so each disable
// is matched by an enable.
void fMain::EnableControlsAfterPlayback()
{
    applyControls(enableControlsAfterPlayback);
}

// Raising changes only the stacking order; neither picture is hidden, so the last one raised is in
// front.
void fMain::ShowCassette()
{
    m_cassette->raise();
}

void fMain::ShowCassetteAndLogo()
{
    m_cassetteAndLogo->raise();
}
