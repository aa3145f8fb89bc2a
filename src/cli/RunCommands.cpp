// play, record, overdub and mixdown: one engine run each, prepared by the run preparation the
// window's transport uses too, with Ctrl-C as STOP.

#include "cli/CliError.h"
#include "cli/CliHost.h"
#include "cli/Commands.h"
#include "cli/DeviceChoiceNotes.h"
#include "cli/RecordingFile.h"
#include "cli/RunSpan.h"
#include "cli/SettingsCheck.h"
#include "cli/StopSignal.h"
#include "cli/TerminalProgress.h"
#include "cli/WriterLock.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/AppState.h"
#include "settings/MonitorSettings.h"
#include "settings/RunPreparation.h"
#include "settings/SettingsStore.h"
#include "settings/TakeAlignment.h"
#include "soundfile/SoundFileType.h"
#include "wave/WaveService.h"

#include <functional>
#include <iostream>
#include <sys/stat.h>

namespace {

// The file is looked at before the wave service starts: a real backend takes a moment to look
// at every device, and a file that is no recording should not keep the user waiting for that.
const std::string &checkedRecording(const std::string &path)
{
    CliHost host(nullptr);
    OvWaveMultitrack headerOnly(host);
    loadRecording(headerOnly, path);
    return path;
}

// What every run needs. The recording's header supplies the tracks, gains and modes; the store
// the buffering and the device ids.
struct RunSession
{
    enum class Devices { Needed, None };

    explicit RunSession(const std::string &path, Devices devices = Devices::Needed)
        : file(checkedRecording(path))
        , service(devices == Devices::Needed ? WaveService::create() : nullptr)
    {
        loadRecording(recording, path);
        loadTempo(recording);
        // A run finds its devices by name; what formats each one takes is not its to ask.
        if (service) {
            findDevices(*service, store, state, DeviceDetail::NamesOnly);
        }
    }

    const std::string file;
    // A mixdown uses no device, so it does without the service altogether.
    std::unique_ptr<WaveService> service;
    CliHost host {service.get()};
    OvWaveMultitrack recording {host, service.get()};
    SettingsStore store;
    AppState state;
    // --click on|off: the metronome of this run alone, over the setting.
    std::optional<bool> click;
};

RunSpan readSpan(const CommandLine &line)
{
    RunSpan span;
    if (const auto start = optionValue(line, "start")) {
        span.start = parseSeconds(*start, "start");
    }
    if (const auto stop = optionValue(line, "stop")) {
        span.stop = parseSeconds(*stop, "stop");
    }
    return span;
}

void requireTracks(const OvWaveMultitrack &recording, RunKind kind)
{
    if (const auto missing = missingTracks(recording, kind)) {
        throw failure(*missing);
    }
}

void requireRecordable(const OvWaveMultitrack &recording)
{
    if (recording.ProtectTab()) {
        throw failure(recording.RecordingFileName()
                      + " is write protected; remove the protection with: tamrix-cli set "
                      + recording.RecordingFileName() + " --protect off");
    }
    requireTracks(recording, RunKind::Recording);
}

// Prepares the run and makes its engine call. At every yield Ctrl-C stops the run as STOP does,
// the command's own watch runs and the bar is drawn again. The bar is gone before the status is
// printed. The command line shows no meters.
bool runEngine(RunSession &session, RunKind kind, TerminalProgress &progress,
               const std::function<void()> &watch, const std::function<bool()> &run)
{
    OvWaveMultitrack &recording = session.recording;
    RunObservers observers;
    if (progress.enabled()) {
        observers.progress = &progress;
        observers.time = &progress;
        session.host.setProgress(&progress);
    }
    prepareRun(recording, kind, session.store, session.state, observers);
    if (session.click) {
        ClickSettings click = recording.Click();
        click.on = *session.click;
        recording.setClick(click);
    }
    const StopSignal stopSignal;
    session.host.setOnYield([&] {
        if (StopSignal::requested()) {
            recording.runState().userStop();
        }
        if (watch) {
            watch();
        }
        progress.redraw();
    });
    const bool ok = run();
    session.host.setOnYield({});
    session.host.setProgress(nullptr);
    recording.oProgress = nullptr;
    recording.oTimeProgress = nullptr;
    return ok;
}

// The record tracks' input is heard through the output while the run records as the window
// last set each track's monitor for this recording; --monitor on hears every record track,
// --monitor off none.
void applyMonitor(const CommandLine &line, OvWaveMultitrack &recording, const SettingsStore &store)
{
    const TrackMonitors stored
        = storedTrackMonitors(store, QString::fromStdString(recording.RecordingFileName()));
    const auto value = optionValue(line, "monitor");
    const std::optional<bool> all
        = value ? std::optional<bool>(parseOnOff(*value, "monitor")) : std::nullopt;
    for (int t = 1; t <= recording.NoOfTracks(); ++t) {
        int32_t setting = t <= int(stored.size()) ? stored[size_t(t - 1)] : 0;
        if (all) {
            setting = *all && recording.TrackRecordSetting(t) == -1
                ? OvWaveMultitrack::TrackMonitorOn
                : OvWaveMultitrack::TrackMonitorOff;
        }
        recording.setTrackMonitorSetting(t, setting);
    }
}

void readClick(const CommandLine &line, RunSession &session)
{
    if (const auto value = optionValue(line, "click")) {
        session.click = parseOnOff(*value, "click");
    }
}

int finish(bool ok, const std::string &status)
{
    std::cout << status << std::endl;
    return ok ? ExitSuccess : ExitFailed;
}

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

int playCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE"});
    allowOptions(line, {"start", "stop", "click"});
    const RunSpan span = readSpan(line);
    RunSession session(line.positionals[0]);
    readClick(line, session);
    OvWaveMultitrack &recording = session.recording;
    requireTracks(recording, RunKind::Playback);
    checkSettings(session.store);
    applyRunSpan(recording, span);
    bool ok = false;
    {
        TerminalProgress progress("Playing");
        ok = runEngine(session, RunKind::Playback, progress, {},
                       [&] { return recording.PlayWave(); });
    }
    return finish(ok, recording.Interrupted() ? "Playback Stopped" : "Playback Completed");
}

int recordCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE"});
    allowOptions(line, {"start", "seconds", "monitor", "click"});
    const auto secondsText = optionValue(line, "seconds");
    if (!secondsText) {
        throw usageError("record needs --seconds");
    }
    const Seconds seconds = parseSeconds(*secondsText, "seconds");
    RunSpan span = readSpan(line);
    const auto lock = lockForWriting(line.positionals[0]);
    RunSession session(line.positionals[0]);
    OvWaveMultitrack &recording = session.recording;
    const int64_t target = seconds.frames(recording.SampleRate());
    if (target < 1) {
        throw usageError("--seconds must be long enough for one frame of sound");
    }
    requireRecordable(recording);
    checkSettings(session.store);
    applyRunSpan(recording, span);
    applyMonitor(line, recording, session.store);
    readClick(line, session);
    bool ok = false;
    {
        TerminalProgress progress("Recording");
        progress.setMax(target);
        // The run counts one buffer's samples for every block it writes; only whole blocks reach
        // the file, so what is written is known block by block.
        const auto watch = [&] {
            const BufferGeometry &g = recording.bufferGeometry();
            const int64_t written = g.samplesPerBuffer > 0
                ? recording.TotalBytesWritten / g.samplesPerBuffer * g.framesPerBlock
                : 0;
            progress.setValue(written);
            if (written >= target) {
                recording.runState().userStop();
            }
        };
        ok = runEngine(session, RunKind::Recording, progress, watch,
                       [&] { return recording.RecordWave(); });
    }
    return finish(ok, "Recording Stopped");
}

int overdubCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE"});
    allowOptions(line, {"start", "stop", "monitor", "click"});
    const RunSpan span = readSpan(line);
    const auto lock = lockForWriting(line.positionals[0]);
    RunSession session(line.positionals[0]);
    OvWaveMultitrack &recording = session.recording;
    requireRecordable(recording);
    if (recording.NewFile()) {
        throw failure(recording.RecordingFileName()
                      + " holds no sound yet, so there is nothing to overdub; use tamrix-cli "
                        "record first");
    }
    checkSettings(session.store);
    applyRunSpan(recording, span);
    applyMonitor(line, recording, session.store);
    readClick(line, session);
    bool ok = false;
    {
        TerminalProgress progress("Overdubbing");
        ok = runEngine(session, RunKind::Overdub, progress, {},
                       [&] { return recording.EditWave(); });
    }
    keepTakeShift(recording, session.store);
    return finish(ok, "Editing Stopped" + takeTroubleText(recording.LastTake()));
}

int mixdownCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE", "OUT"});
    allowOptions(line, {"start", "stop", "bits"});
    const RunSpan span = readSpan(line);
    const std::string &output = line.positionals[1];
    const int bits = parseIntInRange(optionValue(line, "bits").value_or("16"), 16, 24, "bits");
    if (bits != 16 && (bits != 24 || soundFileTypeFor(output) != SoundFileType::Wav)) {
        throw usageError("--bits takes 16, or 24 for a .wav name");
    }
    // The output is replaced by the mix; it must never be the recording itself.
    if (sameFile(line.positionals[0], output)) {
        throw usageError("OUT names the recording itself; the mixdown would overwrite it");
    }
    RunSession session(line.positionals[0], RunSession::Devices::None);
    OvWaveMultitrack &recording = session.recording;
    applyRunSpan(recording, span);
    bool ok = false;
    {
        TerminalProgress progress("Mixing");
        ok = runEngine(session, RunKind::Mixdown, progress, {},
                       [&] { return recording.MixWave(output, bits == 24); });
    }
    // A mixdown that failed is interrupted too, but it was not stopped: its output is gone.
    return finish(ok,
                  !ok                           ? "Mixing Failed"
                      : recording.Interrupted() ? "Mixing Stopped"
                                                : "Mixing Completed");
}
