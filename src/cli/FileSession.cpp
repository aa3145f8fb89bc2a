/*
 * Loads a recording on construction, so a session that exists holds a usable one, and runs long
 * work on it with a progress bar and STOP.
 */
#include "cli/FileSession.h"

#include "cli/RecordingFile.h"
#include "cli/StopSignal.h"
#include "cli/TerminalProgress.h"

FileSession::FileSession(const std::string &path)
{
    loadRecording(recording, path);
}

bool withProgress(FileSession &session, const std::string &label, const std::function<bool()> &work)
{
    TerminalProgress progress(label);
    if (progress.enabled()) {
        session.recording.oProgress = &progress;
        session.host.setProgress(&progress);
    }
    const StopSignal stopSignal;
    session.host.setOnYield([&] {
        if (StopSignal::requested()) {
            session.recording.runState().userStop();
        }
        progress.redraw();
    });
    const bool ok = work();
    // The hook and both pointers refer to the local progress object, while the session outlives
    // this call.
    session.host.setOnYield({});
    session.host.setProgress(nullptr);
    session.recording.oProgress = nullptr;
    return ok;
}
