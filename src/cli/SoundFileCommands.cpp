// export and import: a recording's tracks to sound files of their own, and a sound file into a
// recording's tracks, with the progress bar and Ctrl-C of the runs.

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/FileSession.h"
#include "cli/RunSpan.h"
#include "cli/TerminalText.h"
#include "cli/WriterLock.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/ImportRun.h"
#include "engine/runs/StemExportRun.h"
#include "settings/RunPreparation.h"
#include "settings/SettingsStore.h"
#include "settings/UndoSettings.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <limits>

namespace {

// A known type this build cannot write is a failure, while an unknown word is a usage error.
SoundFileType parseFormat(const std::string &text)
{
    // The lookup goes by file name, so the word is made the extension of a dummy one: flac is
    // looked up as x.flac.
    const auto type = soundFileTypeFor("x." + text);
    if (!type) {
        throw usageError("--format takes wav, flac, ogg, opus or mp3, not '" + text + "'");
    }
    for (const SoundFileTypeSupport &support : soundFileTypeSupport()) {
        if (support.type == *type && !support.writes) {
            throw failure("this build cannot write " + std::string(support.name) + " files");
        }
    }
    return *type;
}

void requireFolder(const std::string &folder)
{
    // With an error code the check returns false instead of throwing, so a missing or unreadable
    // path gets the same message as a plain file.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        throw failure(folder + " is not a folder");
    }
}

} // namespace

int exportCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE", "DIR"});
    allowOptions(line, {"format", "start", "stop", "track"});
    const SoundFileType type = parseFormat(optionValue(line, "format").value_or("wav"));
    const std::string &folder = line.positionals[1];
    requireFolder(folder);
    FileSession session(line.positionals[0]);
    OvWaveMultitrack &recording = session.recording;
    // 0 stands for no single track. The upper bound is the recording's own track count, so the
    // session must be open before the number is checked.
    const int track = optionValue(line, "track")
        ? parseIntInRange(*optionValue(line, "track"), 1, recording.NoOfTracks(), "track")
        : 0;
    RunSpan span;
    if (const auto start = optionValue(line, "start")) {
        span.start = parseSeconds(*start, "start");
    }
    if (const auto stop = optionValue(line, "stop")) {
        span.stop = parseSeconds(*stop, "stop");
    }
    // Needed even without --start and --stop: it then turns positioning off, so the whole
    // recording is exported.
    applyRunSpan(recording, span);
    std::vector<std::string> written;
    recording.runState().goAhead(RunKind::StemExport);
    const bool ok = withProgress(session, "Exporting", [&] {
        return ExportTracks(recording, folder, type, track, written);
    });
    // Listed whatever the result, so a failed export still names the files it reported.
    for (const std::string &path : written) {
        std::cout << terminalSafe(path) << '\n';
    }
    // A failure outranks an interruption: a stopped run that is otherwise ok prints Export Stopped
    // and exits with success.
    std::cout << (recording.Interrupted() && ok ? "Export Stopped"
                      : ok                      ? "Export Completed"
                                                : "Export Failed")
              << std::endl;
    return ok ? ExitSuccess : ExitFailed;
}

int importCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE", "SOUND"});
    allowOptions(line, {"track", "at", "mono"});
    const auto trackText = optionValue(line, "track");
    if (!trackText) {
        throw usageError("import needs --track");
    }
    // Declared before the session, the lock is let go after the session is closed, as locals are
    // destroyed in reverse order.
    const auto lock = lockForWriting(line.positionals[0]);
    FileSession session(line.positionals[0]);
    OvWaveMultitrack &recording = session.recording;
    recording.setUndoBudget(undoBudgetBytes(SettingsStore()));
    SoundImport import;
    import.soundPath = line.positionals[1];
    import.track = parseIntInRange(*trackText, 1, recording.NoOfTracks(), "track");
    // Offsets count from 0 and frames from 1: --at 2 at 44100 Hz is 88200 frames in, so atFrame
    // becomes 88201.
    if (const auto at = optionValue(line, "at")) {
        // A time past every frame stays the last one, which the import refuses as too late.
        const int64_t frames = parseSeconds(*at, "at").frames(recording.SampleRate());
        import.atFrame = std::min(frames, std::numeric_limits<int64_t>::max() - 1) + 1;
    }
    import.mixToMono = parseOnOff(optionValue(line, "mono").value_or("off"), "mono");
    const bool ok
        = withProgress(session, "Importing", [&] { return ImportSound(recording, import); });
    std::cout << (ok ? "Import Completed" : "Import Failed") << std::endl;
    return ok ? ExitSuccess : ExitFailed;
}
