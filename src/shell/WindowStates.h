#pragma once

#include <cstdint>

class TrackStrip;

// The main window's states around a run, as rows: fMain's state routines each apply one row
// (fMain_states.cpp holds the tables).

// What a state does to one of the transport keys REC, PLAY and STOP.
enum class KeyState : std::uint8_t {
    Keep, // left as it is
    Busy, // disabled, its look kept
    Usable, // enabled, its look kept
    Ready, // enabled and off
    Released, // off, enabled or not as it was
    Grayed, // disabled and grayed
};

// A key's state when it can be used, and when it cannot: REC can while recording is allowed,
// PLAY while the output works, STOP always.
struct KeyRule
{
    constexpr KeyRule(KeyState both = KeyState::Keep)
        : usable(both)
        , unusable(both)
    {
    }
    constexpr KeyRule(KeyState usable, KeyState unusable)
        : usable(usable)
        , unusable(unusable)
    {
    }
    KeyState usable;
    KeyState unusable;
};

struct KeysState
{
    constexpr KeysState(KeyRule rec = {}, KeyRule play = {}, KeyRule stop = {},
                        bool plainPlay = false)
        : rec(rec)
        , play(play)
        , stop(stop)
        , plainPlay(plainPlay)
    {
    }
    KeyRule rec;
    KeyRule play;
    KeyRule stop;
    // PLAY back to its plain picture, undoing the record look REC gave it.
    bool plainPlay;
};

namespace WindowStates {

constexpr KeyRule keep {KeyState::Keep};
constexpr KeyRule busy {KeyState::Busy};
constexpr KeyRule ready {KeyState::Ready};
constexpr KeyRule released {KeyState::Released};
constexpr KeyRule grayed {KeyState::Grayed};
// REC is already disabled where recording is not allowed, and stays so.
constexpr KeyRule busyIfUsable {KeyState::Busy, KeyState::Keep};
constexpr KeyRule enableIfUsable {KeyState::Usable, KeyState::Keep};
// PLAY comes back only where the output works, as when the recording was opened.
constexpr KeyRule readyOrGrayed {KeyState::Ready, KeyState::Grayed};
constexpr bool plain = true;
constexpr bool asIs = false;

// The transport keys, as the state routines of the same names and the window states leave them.
// clang-format off
//                                               REC             PLAY           STOP    PLAY look
constexpr KeysState transportBusyForRecording   {busy,           busy,          ready,  asIs};
constexpr KeysState transportBusyForPlayback    {busyIfUsable,   busy,          ready,  asIs};
constexpr KeysState transportIdleAfterRecording {ready,          readyOrGrayed, grayed, plain};
constexpr KeysState transportIdleAfterPlayback  {enableIfUsable, ready,         grayed, asIs};
constexpr KeysState noRecording                 {grayed,         grayed,        grayed, plain};
constexpr KeysState recordingOpen               {keep,           keep,          grayed, asIs};
constexpr KeysState devicesChecked              {readyOrGrayed,  readyOrGrayed, keep,   plain};
constexpr KeysState writeProtected              {grayed,         keep,          keep,   plain};
// clang-format on

} // namespace WindowStates

// The rest of the window around a run.
struct ControlsState
{
    enum Change : std::uint8_t { Keep, Enable, Disable };
    enum Positioning : std::uint8_t { KeepPositioning, DisablePositioning, RestorePositioning };
    enum Picture : std::uint8_t { KeepPicture, Cassette, CassetteAndLogo };

    // The per-track routine for tracks 1 to NoOfTracks; null: the strip is left as it is.
    void (TrackStrip::*tracks)(int track);
    // REC and PLAY only.
    KeysState keys;
    // The toolbar, the two channel switches and the protect tab; the help area is shown or hidden.
    Change runControls;
    Positioning positioning;
    Picture front;
};
