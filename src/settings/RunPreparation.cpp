/*
 * Checks a run's track choice and loads the engine object with the settings the run needs.
 * missingTracks only reads the recording and is separate from prepareRun, which does not call it.
 * prepareRun pushes buffering, devices, observers and click into the recording, then calls Setup
 * and finally gives the go-ahead. The helpers branch on two questions, whether the kind plays and
 * whether it records; an overdub does both and a mixdown neither.
 */
#include "settings/RunPreparation.h"

#include "engine/OvWaveMultitrack.h"
#include "settings/AppState.h"
#include "settings/CalibrationSettings.h"
#include "settings/ClickStore.h"
#include "settings/RunSettings.h"
#include "settings/TakeAlignment.h"
#include "settings/UndoSettings.h"

namespace {

bool plays(RunKind kind)
{
    return kind == RunKind::Playback || kind == RunKind::Overdub;
}

bool records(RunKind kind)
{
    return kind == RunKind::Recording || kind == RunKind::Overdub;
}

// The getter is passed as a member pointer so one loop serves playback and record settings. Tracks
// count from 1, and any non-zero setting counts as selected.
int selectedTracks(const OvWaveMultitrack &recording,
                   int32_t (OvWaveMultitrack::*setting)(int) const)
{
    int count = 0;
    for (int t = 1; t <= recording.NoOfTracks(); ++t) {
        count += (recording.*setting)(t) != 0 ? 1 : 0;
    }
    return count;
}

// A mixdown writes a file, not to a device, and keeps the buffering it has.
void applyBuffering(OvWaveMultitrack &recording, RunKind kind, const SettingsStore &store)
{
    if (kind == RunKind::Mixdown) {
        return;
    }
    const RunSettings settings = readRunSettings(store);
    recording.setTimeSlice(settings.TimeSlice);
    recording.setNoOfBuffers(settings.NoOfBuffers);
    recording.setBlockSize(settings.BlockSize);
    // Playback stops at the three shared values; the recording keeps its file buffering and undo
    // budget.
    if (records(kind)) {
        recording.setWindowsFileBuffering(settings.WindowsFileBuffering);
        recording.setUndoBudget(undoBudgetBytes(store));
    }
}

// The delay a calibration measured on these devices at this rate, which no device reports.
void applyCalibration(OvWaveMultitrack &recording, const SettingsStore &store)
{
    // Without a service there are no devices to look up, and 0 is set explicitly so that a delay
    // from an earlier run does not linger.
    WaveService *service = recording.waveService();
    recording.setCalibratedDelayFrames(
        service == nullptr
            ? 0
            : CalibratedDelayFrames(store,
                                    calibrationPair(*service, recording.WaveInDeviceId(),
                                                    recording.WaveOutDeviceId(),
                                                    recording.SampleRate())));
}

void applyDevices(OvWaveMultitrack &recording, RunKind kind, const AppState &state)
{
    if (records(kind)) {
        recording.setWaveInDeviceId(state.WaveInDeviceId);
    }
    if (plays(kind)) {
        recording.setWaveOutDeviceId(state.WaveOutDeviceId);
    }
}

void applyObservers(OvWaveMultitrack &recording, RunKind kind, const RunObservers &observers)
{
    // Assigned even when null, which replaces whatever observer the previous run left.
    recording.oProgress = kind == RunKind::Recording ? nullptr : observers.progress;
    recording.oTimeProgress = observers.time;
    recording.oChannelMeter = observers.meters;
    if (plays(kind)) {
        recording.setPlaybackMeters(observers.playbackMeters);
        recording.setFastMeters(observers.fastMeters);
    }
}

} // namespace

std::optional<std::string> missingTracks(const OvWaveMultitrack &recording, RunKind kind)
{
    if (kind == RunKind::Playback
        && selectedTracks(recording, &OvWaveMultitrack::TrackPlaybackSetting) == 0) {
        return "No tracks have been selected for playback!";
    }
    // An overdub is checked here only: it may start with no track chosen for playback, but not
    // without one to record.
    if (records(kind) && selectedTracks(recording, &OvWaveMultitrack::TrackRecordSetting) == 0) {
        return "No tracks have been selected for recording!";
    }
    return std::nullopt;
}

void prepareRun(OvWaveMultitrack &recording, RunKind kind, const SettingsStore &store,
                const AppState &state, const RunObservers &observers)
{
    applyBuffering(recording, kind, store);
    // Must come before applyCalibration, which reads the device ids back from the recording to
    // find the measured pair.
    applyDevices(recording, kind, state);
    if (kind == RunKind::Overdub) {
        restoreTakeShift(recording, store);
        applyCalibration(recording, store);
    }
    applyObservers(recording, kind, observers);
    // The click is heard where the output plays; a mixdown writes none.
    ClickSettings click = readClickSettings(store);
    // Changes the local copy only; the stored switch keeps its value for the next run.
    click.on = click.on && kind != RunKind::Mixdown;
    recording.setClick(click);
    recording.Setup();
    // What a recording has written is counted from its own start.
    if (kind == RunKind::Recording) {
        recording.TotalBytesWritten = 0;
    }
    // Last, once the settings are in place and Setup has run.
    recording.runState().goAhead(kind);
}
