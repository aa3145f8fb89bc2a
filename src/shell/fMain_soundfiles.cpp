// Sound files in and out of the tracks: a track column's context menu (export one track or all,
// import into a track) and a sound file dropped on a column.

#include "shell/fMain.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/runs/ImportRun.h"
#include "engine/runs/StemExportRun.h"
#include "settings/RunPreparation.h"
#include "settings/UndoSettings.h"
#include "shell/FileBrowser.h"
#include "shell/Prompter.h"
#include "shell/TrackStrip.h"
#include "soundfile/SoundFileReader.h"
#include "util/OvGen.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProgressBar>

namespace {

// The channels of a sound file, or 0 when it cannot be read (the import then says why).
int soundChannels(const QString &path)
{
    // The error text is dropped on purpose: a result of 0 passes both channel tests in
    // importIntoTrack without a question, and the import itself then reports the failure.
    std::string error;
    const auto reader = SoundFileReader::open(path.toStdString(), 0, error);
    return reader ? reader->channels() : 0;
}

} // namespace

// A dropped file goes straight to importIntoTrack without passing through the menu, which is why
// that method makes its own checks.
void fMain::connectSoundFiles()
{
    connect(m_strip, &TrackStrip::trackMenuAsked, this, &fMain::showTrackMenu);
    connect(m_strip, &TrackStrip::soundDropped, this, &fMain::importIntoTrack);
}

// Only between runs, and only on the tracks the recording has.
bool fMain::soundFilesAllowed()
{
    // The null test has to stay first, since the other three calls go through the pointer.
    return m_recording && m_recording->Stopped() && m_recording->RecDeviceFree()
        && m_recording->PlayDeviceFree();
}

// The strip can ask for a column beyond the recording's last track; such a request is ignored
// without a sound, whereas a drop there beeps.
void fMain::showTrackMenu(int track, const QPoint &globalPos)
{
    if (!soundFilesAllowed() || track > m_recording->NoOfTracks()) {
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("TrackMenu"));
    const QString number = QString::number(track);
    menu.addAction(QStringLiteral("Export track ") + number + QStringLiteral("…"), this,
                   [this, track] { exportTracksCommand(track); });
    // Track 0 stands for all tracks in exportTracksCommand.
    menu.addAction(QStringLiteral("Export all tracks…"), this, [this] { exportTracksCommand(0); });
    menu.addSeparator();
    // The action is kept in a variable so that it can be grayed while the recording is protected,
    // as an import writes to the track.
    QAction *import
        = menu.addAction(QStringLiteral("Import into track ") + number + QStringLiteral("…"), this,
                         [this, track] { importCommand(track); });
    import->setEnabled(!m_recording->ProtectTab());
    menu.addAction(QStringLiteral("Bounce tracks into track ") + number + QStringLiteral("…"), this,
                   [this, track] { BounceCommand(track); });
    // exec returns only when the menu has closed, so the menu can live on the stack and the chosen
    // command runs while it still exists.
    menu.exec(globalPos);
}

// Exports one track, or with 0 all tracks set to play. The user's file name supplies only the
// folder and, through its ending, the type; ExportTracks is not given the rest of the name.
void fMain::exportTracksCommand(int onlyTrack)
{
    const QString recording = QString::fromStdString(m_recording->RecordingFileName());
    // For all tracks the suggestion is the name track 1 would get, as an example of the naming.
    const QString suggested = QFileInfo(recording).absoluteDir().filePath(QString::fromStdString(
        stemFileName(recording.toStdString(), onlyTrack != 0 ? onlyTrack : 1, SoundFileType::Wav)));
    const QString caption = onlyTrack != 0
        ? QStringLiteral("Export track %1 (its file is named after the recording and the track)")
              .arg(onlyTrack)
        : QStringLiteral("Export all tracks set to play (each file is named after the recording "
                         "and its track)");
    const FileBrowserResult result = m_fileBrowser.ShowExport(this, caption, suggested);
    if (result.Cancel) {
        return;
    }
    // An unknown ending stops here, before any control is disabled, so there is nothing to put
    // back.
    const auto type = soundFileTypeFor(result.Filename.toStdString());
    if (!type) {
        m_prompter.message(this,
                           QStringLiteral("Tracks are exported as .wav, .flac, .ogg, .opus or .mp3 "
                                          "files. Choose one of these types."),
                           MessageButtons::Ok);
        return;
    }
    TransportBusyForPlayback();
    DisableControlsForPlayback();
    resetRunReadouts();
    m_progress->show();
    ShowMessage(QStringLiteral("Exporting to "), result.Dirname, QStringLiteral(" .."));
    // Sets the run up as a mixdown, with observers that report progress. The progress callback is
    // cleared again after the export so that it is not called outside this run.
    prepareRun(*m_recording, RunKind::Mixdown, m_settings, m_state, runObservers(true));
    std::vector<std::string> written;
    const bool exported
        = ExportTracks(*m_recording, result.Dirname.toStdString(), *type, onlyTrack, written);
    m_recording->oProgress = nullptr;
    // Failure is tested first, so an export that was both interrupted and unsuccessful reads
    // "Export Failed"; "Export Stopped" needs a successful return.
    ShowMessage(!exported                        ? QStringLiteral("Export Failed")
                    : m_recording->Interrupted() ? QStringLiteral("Export Stopped")
                                                 : QStringLiteral("Export Completed"));
    TransportIdleAfterPlayback();
    EnableControlsAfterRecording();
    m_progress->hide();
}

void fMain::importCommand(int track)
{
    const FileBrowserResult result = m_fileBrowser.ShowSoundFile(
        this, QStringLiteral("Import a sound file into track %1").arg(track));
    if (!result.Cancel) {
        importIntoTrack(track, OvGen::PathSlash(result.Dirname) + result.Filename);
    }
}

// The sound goes in from the start position while positioning is on, else from the start.
void fMain::importIntoTrack(int track, const QString &path)
{
    // Checked again even after the menu, because a file dialog has been open in between.
    if (!soundFilesAllowed() || track > m_recording->NoOfTracks()) {
        m_prompter.beep();
        return;
    }
    // The start defaults to 1, the first position, and the last field is mixToMono, which becomes
    // true only if the user agrees below.
    SoundImport import {path.toStdString(), track,
                        m_recording->PositioningOn() ? m_recording->startPosition() : 1, false};
    const int channels = soundChannels(path);
    // Two channels need a second track after the chosen one. With four tracks, a stereo file goes
    // into track 3 without a question, but into track 4 it asks; a file with six channels asks on
    // any track.
    if (channels > 2 || (channels == 2 && track == m_recording->NoOfTracks())) {
        const QString question
            = QStringLiteral("%1 has %2 channels, and track %3 cannot take them side by side. Mix "
                             "them to mono into track %3?")
                  .arg(QFileInfo(path).fileName())
                  .arg(channels)
                  .arg(track);
        // Any answer but Yes leaves before the controls are disabled, so the recording and the
        // window stay as they were.
        if (m_prompter.message(this, question, MessageButtons::YesNo) != MessageResult::Yes) {
            return;
        }
        import.mixToMono = true;
    }
    TransportBusyForPlayback();
    DisableControlsForPlayback();
    resetRunReadouts();
    m_progress->show();
    ShowMessage(QStringLiteral("Importing "), path, QStringLiteral(" .."));
    m_recording->oProgress = runObservers(true).progress;
    // The undo budget is read from the settings at each import, so a changed setting applies from
    // the next one, and it has to be in place before ImportSound starts.
    m_recording->setUndoBudget(undoBudgetBytes(m_settings));
    const bool imported = ImportSound(*m_recording, import);
    m_recording->oProgress = nullptr;
    ShowMessage(imported ? QStringLiteral("Import Completed") : QStringLiteral("Import Failed"));
    TransportIdleAfterPlayback();
    EnableControlsAfterRecording();
    m_progress->hide();
}
