// bounce: tracks of a recording mixed into one or two of its tracks, with the progress bar and
// Ctrl-C of the runs.

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/FileSession.h"
#include "cli/WriterLock.h"
#include "engine/BufferGeometry.h"
#include "engine/runs/BounceRun.h"
#include "settings/SettingsStore.h"
#include "settings/UndoSettings.h"

#include <iostream>

int bounceCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE"});
    allowOptions(line, {"tracks", "to", "clear"});
    const auto sources = optionValue(line, "tracks");
    const auto targets = optionValue(line, "to");
    if (!sources || !targets) {
        throw usageError("bounce needs --tracks and --to");
    }
    // Parsed before the lock is taken and the file opened, so a mistyped value ends the command
    // without touching the recording.
    const bool clear = parseOnOff(optionValue(line, "clear").value_or("off"), "clear");
    // Declared before the session, so it is destroyed after it and the lock is held for as long as
    // the session lives.
    const auto lock = lockForWriting(line.positionals[0]);
    FileSession session(line.positionals[0]);
    OvWaveMultitrack &recording = session.recording;
    recording.setUndoBudget(undoBudgetBytes(SettingsStore()));
    const int tracks = recording.NoOfTracks();
    TrackBounce bounce;
    // The highest track allowed comes from the opened recording. Each source sets one bit, track 1
    // the lowest: "1,3" gives binary 101, or 5.
    for (const int track : parseTrackList(*sources, tracks, MaxTracks, "tracks")) {
        bounce.sources |= uint8_t(1U << (track - 1));
    }
    const std::vector<int> to = parseTrackList(*targets, tracks, 2, "to");
    bounce.firstTarget = to[0];
    // Zero stands for no second target, which cannot clash with a track as those start at 1.
    bounce.secondTarget = to.size() == 2 ? to[1] : 0;
    bounce.clearSources = clear;
    recording.runState().goAhead(RunKind::Mixdown);
    const bool ok
        = withProgress(session, "Bouncing", [&] { return BounceTracks(recording, bounce); });
    // A failed run reads "Bounce Failed" even when it was interrupted. One stopped by the user but
    // otherwise good counts as success in the exit code too.
    std::cout << (recording.Interrupted() && ok ? "Bounce Stopped"
                      : ok                      ? "Bounce Completed"
                                                : "Bounce Failed")
              << std::endl;
    return ok ? ExitSuccess : ExitFailed;
}
