#pragma once

#include "engine/RunState.h"

#include <optional>
#include <string>

class ChannelMeterObserver;
class OvWaveMultitrack;
class ProgressObserver;
class SettingsStore;
class TimeLabelObserver;
struct AppState;

// The window and tamrix-cli prepare the runs of a recording here (playback, recording, overdub,
// mixdown and the export, which is prepared as a mixdown), so that a run started from either is
// set up alike.

// What shows a run while it goes. Not owned; each may be null. A recording has no end to measure
// progress against, so it never takes the progress observer. Every run takes the meters, so that
// the engine never keeps an observer its caller has replaced; only the runs that play through the
// output read them and take the meter switches.
struct RunObservers
{
    ProgressObserver *progress = nullptr;
    TimeLabelObserver *time = nullptr;
    ChannelMeterObserver *meters = nullptr;
    bool playbackMeters = false;
    bool fastMeters = false;
};

// Why the recording's track choice leaves a run of this kind nothing to do, in the words the user
// sees; nothing when the run may start. A mixdown is never refused here: it mixes whatever is
// chosen for playback.
std::optional<std::string> missingTracks(const OvWaveMultitrack &recording, RunKind kind);

// Hands the engine what the run needs just before it starts: the buffering from the store (with
// the transport's defaults), the devices in use from the state, the observers, and the go-ahead
// for a run of this kind, and the metronome's settings (a caller that switches the click for
// this run alone does so afterwards). Positions, spans, the tempo and the track choice stay as
// the caller left them.
void prepareRun(OvWaveMultitrack &recording, RunKind kind, const SettingsStore &store,
                const AppState &state, const RunObservers &observers);
