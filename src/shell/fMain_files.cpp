// The toolbar's file commands (New, Open, Close, Erase, Mixdown), the two window states, the
// open-error message, the title display and the file information.

#include "shell/fMain.h"

#include "controls/ZTwoWaySwitch.h"
#include "engine/BufferGeometry.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/format/HeaderProblem.h"
#include "engine/format/RecordingNotes.h"
#include "engine/format/RecordingTempo.h"
#include "engine/undo/UndoImage.h"
#include "settings/AppState.h"
#include "settings/AuthorSetting.h"
#include "settings/RecordingsDirectory.h"
#include "settings/RunPreparation.h"
#include "settings/SettingsStore.h"
#include "settings/TitleFromFileName.h"
#include "settings/UndoSettings.h"
#include "shell/EngineObservers.h"
#include "shell/FileBrowser.h"
#include "shell/PictureBox.h"
#include "shell/Prompter.h"
#include "shell/ShellLook.h"
#include "shell/TrackStrip.h"
#include "shell/WindowCommands.h"
#include "shell/WindowStates.h"
#include "util/OvGen.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>

#include <utility>

namespace {

// The dialogs hand back folder and file name apart. New, Open and Mixdown all join them here, so
// the path that is locked, compared or saved is built one way.
QString pathOf(const FileBrowserResult &result)
{
    return OvGen::PathSlash(result.Dirname) + result.Filename;
}

// Tells whether two paths lead to one file, even when they are spelt differently or one goes
// through a symbolic link.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    // canonicalFilePath() gives an empty string for a file that does not exist, so without this
    // test two different missing files would compare as equal. A mixdown to a new file name
    // therefore takes the plain comparison of absolute paths below.
    if (first.exists() && second.exists()) {
        return first.canonicalFilePath() == second.canonicalFilePath();
    }
    return first.absoluteFilePath() == second.absoluteFilePath();
}

} // namespace

QString fMain::cannotCreateRecordingMessage(const QString &path)
{
    return QStringLiteral("Cannot create the recording file ") + path
        + QStringLiteral(". Check that its folder exists and can be written.");
}

// Toolbar buttons and the Bounce menu entry come in through here with their key. The command runs
// to its end inside the call, a whole mixdown included, before the input is taken up again. A key
// that matches nothing just lets go of the input and takes it up again.
void fMain::MainToolbar_ButtonClick(const QString &key)
{
    // Each command may open a device, or replace or close the recording the input is measured
    // for: the armed input lets go first and comes back after, if REC is still on.
    releaseInput();
    if (key == QLatin1String("New")) {
        NewCommand();
    } else if (key == QLatin1String("Open")) {
        OpenCommand();
    } else if (key == QLatin1String("Close")) {
        CloseCommand();
    } else if (key == QLatin1String("Erase")) {
        EraseCommand();
    } else if (key == QLatin1String("Mixdown")) {
        MixdownCommand();
    } else if (key == QLatin1String("Bounce")) {
        BounceCommand();
    } else if (key == QLatin1String("Tempo")) {
        TempoCommand();
    } else if (key == QLatin1String("Waveform")) {
        m_windows.showWaveform(this);
    } else if (key == QLatin1String("Options")) {
        m_windows.showOptions(this);
    } else if (key == QLatin1String("Sound")) {
        m_windows.showSoundCard(this);
    } else if (key == QLatin1String("Help")) {
        m_windows.showHelp(this);
    } else if (key == QLatin1String("Undo")) {
        UndoCommand();
    } else if (key == QLatin1String("Redo")) {
        RedoCommand();
    }
    // ShowFileOpen makes this call too, for a recording it has just shown; here it serves the
    // commands that do not pass through there, such as a cancelled dialog or a mixdown.
    followRecordSelect();
}

// Gives an engine object that has a file name but no contents yet. The caller goes on either to
// create the file (New) or to read the header of an existing one (openExistingRecording).
std::unique_ptr<OvWaveMultitrack> fMain::newRecording(const QString &path)
{
    auto recording = std::make_unique<OvWaveMultitrack>(m_host, m_waveService);
    recording->setRecordingFileName(path.toStdString());
    return recording;
}

// The order matters: the dialog is answered, the open recording is closed, the new object gets its
// format, the path is locked, and the file is made last. From closeForAnother on, a failure leaves
// the window with no recording open, because the earlier one is already gone.
void fMain::NewCommand()
{
    // The folder is made sure of before the dialog is shown, since the dialog is where the user
    // picks a place for the file.
    ensureDirectory(m_state.RecordingsDirectory);
    const FileBrowserResult result = m_fileBrowser.ShowNew(this);
    if (result.Cancel) {
        keepOpenRecording();
        return;
    }
    closeForAnother();
    const QString path = pathOf(result);
    m_recording = newRecording(path);
    // Title, author, track count, sample rate and modes are set before the file is created, so
    // that the object already describes the recording when CreateFile runs.
    m_recording->setTitle(result.Title.toStdString());
    m_recording->setAuthor(storedAuthor(m_settings).toStdString());
    m_recording->setNoOfTracks(result.NoOfTracks);
    m_recording->setSampleRate(result.SampleRate);
    m_recording->setPlaybackMode(2);
    m_recording->setRecordMode(2);
    // m_recording is already set at this point, so a refused lock must go through ShowNoFileOpen,
    // which drops the object again along with the window's state.
    if (!lockRecording(path)) {
        ShowNoFileOpen();
        return;
    }
    // An old file of that name goes into the journal, as an erased recording does, so that Undo
    // brings it back; without a budget, or without an old file, the old steps are of no use.
    const bool replacing = QFileInfo(path).isFile() && undoBudgetBytes(m_settings) > 0;
    // Three outcomes: empty when the journal could not keep the old file, false when the new file
    // could not be made, true when it was. The plain branch always holds a value, and
    // claimNewRecording runs only if CreateFile succeeded; a false from either leads to the same
    // message below.
    const std::optional<bool> created = replacing
        ? eraseKeepingUndo(StepKind::Replace)
        : std::optional(m_recording->CreateFile() && claimNewRecording(path));
    // No message here: eraseKeepingUndo has already shown one.
    if (!created) {
        ShowNoFileOpen();
        return;
    }
    // A recording that could not be written is not shown as open: everything done with it
    // afterwards would fail one message at a time.
    if (!*created) {
        m_prompter.message(this, cannotCreateRecordingMessage(path), MessageButtons::Ok);
        ShowNoFileOpen();
        return;
    }
    ShowFileOpen();
    // Saved last, so that the returns above never store the name of a recording that did not open.
    m_settings.save(SettingKeys::CurrentWavefile,
                    QString::fromStdString(m_recording->RecordingFileName()));
}

// Closes the open recording before trying the chosen file, so a file that fails to open leaves
// none open. openCommandLineRecording differs: it keeps the old one until the new one has been
// read.
void fMain::OpenCommand()
{
    ensureDirectory(m_state.RecordingsDirectory);
    const FileBrowserResult result = m_fileBrowser.ShowOpen(this);
    if (result.Cancel) {
        keepOpenRecording();
        return;
    }
    closeForAnother();
    const QString path = pathOf(result);
    // The reason for a failure has been shown by then; what is left is to put the window into its
    // closed state.
    if (!openExistingRecording(path)) {
        ShowNoFileOpen();
        return;
    }
    ShowFileOpen();
    m_settings.save(SettingKeys::CurrentWavefile, path);
}

// New and Open work with a recording open too: a cancelled dialog leaves it open, and one that
// chose a file closes it first, as Close does, so that what follows is what it is without one.
void fMain::keepOpenRecording()
{
    // With no recording the closed state is applied afresh, which also sets the status line back
    // to Idle.
    if (!m_recording) {
        ShowNoFileOpen();
    }
}

void fMain::closeForAnother()
{
    // The lock is released together with the recording, so choosing the very file that was open
    // starts with nothing of it still held here.
    if (m_recording) {
        ShowNoFileOpen();
    }
}

// Works on local objects until the header has been read, so an early return frees the new lock and
// the new object by itself. It does not show the recording: the caller must follow a true result
// with ShowFileOpen, and decides what the window shows after a false one.
bool fMain::openExistingRecording(const QString &path)
{
    std::unique_ptr<RecordingLock> lock = writerLockOn(path);
    if (!lock) {
        return false;
    }
    std::unique_ptr<OvWaveMultitrack> recording = newRecording(path);
    int32_t tracks = 0;
    // The header is loaded only if it was found valid. The track count is asked for because
    // ValidateHeader needs somewhere to put it; it is not used further here.
    if (!recording->ValidateHeader(tracks) || !recording->LoadWaveFileHeader()) {
        ShowOpenError(path);
        return false;
    }
    // Assigning the recording first destroys the old object, and only then does the next line
    // release the lock held for it.
    m_recording = std::move(recording);
    m_writerLock = std::move(lock);
    // Needs m_recording in place, since it reads from it and may set its protection.
    lookAtOpenedFile();
    return true;
}

// A file that cannot be written opens protected, so that nothing offers to change it, and its
// header is left as it is; an end cut short is described. Told once ShowFileOpen has shown it.
void fMain::lookAtOpenedFile()
{
    const std::string path = m_recording->RecordingFileName();
    const std::string name = OvGen::ParseFile(QString::fromStdString(path)).toStdString();
    QStringList notes;
    // A value here means the file cannot be written. Protection has to be set before ShowFileOpen,
    // which takes the position of the protect tab from it.
    if (const auto unwritable = unwritableNote(path, name)) {
        m_recording->setProtectTab(true);
        m_recording->setHeaderReadOnly(true);
        notes << QString::fromStdString(*unwritable);
    }
    if (const auto damaged = damagedEndNote(path, name, m_recording->WaveFileHeaderLength(),
                                            m_recording->FrameSize())) {
        notes << QString::fromStdString(*damaged);
    }
    // The tempo that was read is set whether or not there was a problem with it; a problem just
    // adds a note.
    const TempoRead tempo = readTempo(path);
    m_recording->setRecordingTempo(tempo.tempo);
    if (tempo.problem) {
        notes << QString::fromStdString(*tempo.problem);
    }
    // Joining an empty list gives an empty string, so a file with nothing to tell also clears a
    // note left from an earlier opening. Two notes become two lines of one message.
    m_openedFileNote = notes.join(QLatin1Char('\n'));
}

bool fMain::openCommandLineRecording(const QString &path)
{
    // Made absolute at once, because the same text is saved as the current recording and must
    // still lead to the file when the program is started from another folder.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A mistyped name must not leave an empty recording behind, as reopening the last one would.
    if (!QFileInfo(absolute).isFile()) {
        m_prompter.message(this, missingRecordingMessage(absolute), MessageButtons::Ok);
        return false;
    }
    if (!openExistingRecording(absolute)) {
        // The last recording stays open, unless it was this very file: its lock is gone.
        if (m_recording && !m_writerLock) {
            ShowNoFileOpen();
        }
        return false;
    }
    ShowFileOpen();
    m_settings.save(SettingKeys::CurrentWavefile, absolute);
    return true;
}

QString fMain::missingRecordingMessage(const QString &path)
{
    return QStringLiteral("The recording file ") + path
        + QStringLiteral(" does not exist, or is not a file.");
}

// Unlike ShowNoFileOpen alone, a close by the user also clears the saved name, so the closed
// recording is not remembered as the current one.
void fMain::CloseCommand()
{
    ShowNoFileOpen();
    m_settings.save(SettingKeys::CurrentWavefile, QString());
    m_recording.reset();
}

// The recording keeps its object and its file name, so neither the saved setting nor m_recording
// changes on success; ShowFileOpen then loads the window again from the emptied recording.
void fMain::EraseCommand()
{
    if (!m_recording) {
        return;
    }
    const MessageResult answer = m_prompter.message(
        this,
        QStringLiteral("This action will erase the entire recording (if any). Continue and erase?"),
        MessageButtons::YesNo);
    if (answer != MessageResult::Yes) {
        return;
    }
    const std::optional<bool> created = eraseKeepingUndo(StepKind::Erase);
    // Nothing was erased in this case, so the window stays as it is with the recording open.
    if (!created) {
        return;
    }
    if (!*created) {
        // The message has to come before ShowNoFileOpen, which destroys the recording that the
        // path is read from.
        m_prompter.message(
            this,
            cannotCreateRecordingMessage(QString::fromStdString(m_recording->RecordingFileName())),
            MessageButtons::Ok);
        ShowNoFileOpen();
        return;
    }
    ShowFileOpen();
    ShowMessage(QStringLiteral("Current file erased"));
}

// Runs the mix inside the click handler: the window is put into its busy state, the marks and
// observers are set, MixWave works to its end or to STOP, and the window is then released.
void fMain::MixdownCommand()
{
    if (!m_recording) {
        return;
    }
    const FileBrowserResult result = m_fileBrowser.ShowMixdown(this);
    if (result.Cancel) {
        return;
    }
    const QString path = pathOf(result);
    // Writing the mix over the recording it is read from would destroy the recording.
    if (sameFile(path, QString::fromStdString(m_recording->RecordingFileName()))) {
        m_prompter.message(this,
                           QStringLiteral("The mixdown cannot be written over the open recording "
                                          "itself. Choose another file name."),
                           MessageButtons::Ok);
        return;
    }
    // The busy states must be in place before MixWave starts, because the event loop runs during
    // the mix and a click on another command would otherwise be acted on.
    TransportBusyForPlayback();
    DisableControlsForPlayback();
    resetRunReadouts();
    m_progress->show();
    ShowMessage(QStringLiteral("Mixing to "), OvGen::ParseFile(path), QStringLiteral(" .."));

    // Set before prepareRun, replacing whatever marks the recording held.
    m_recording->setStartFrame(1);
    m_recording->setEndFrame(0);
    prepareRun(*m_recording, RunKind::Mixdown, m_settings, m_state, runObservers(true));
    m_recording->MixWave(path.toStdString());
    // The progress observer was attached for this run; it is detached so that later work on the
    // recording does not drive the bar hidden below.
    m_recording->oProgress = nullptr;

    ShowMessage(m_recording->Interrupted() ? QStringLiteral("Mixing Stopped")
                                           : QStringLiteral("Mixing Completed"));
    TransportIdleAfterPlayback();
    EnableControlsAfterRecording();
    m_progress->hide();
}

void fMain::setToolEnabled(const char *key, bool enabled)
{
    // value() gives null for a key that has no tool, and such a key is passed over. Bounce, for
    // one, is missing when buildBounceTool found no button to hang its menu on.
    if (QAction *action = m_tools.value(QLatin1String(key))) {
        action->setEnabled(enabled);
    }
}

// Puts the window into its closed state and drops the recording and its lock. It is also called
// with no recording open and after a failed New, so it must not rely on m_recording being set. The
// saved name of the current recording is left to the caller.
void fMain::ShowNoFileOpen()
{
    m_writerLock.reset();
    for (int track = 1; track <= StripTracks; ++track) {
        // The strip may have fewer columns than StripTracks; a track without one is skipped.
        if (m_strip->column(track) != nullptr) {
            m_strip->DisableTrackAndReset(track);
        }
    }
    applyKeys(WindowStates::noRecording);

    m_positioning->setEnabled(false);
    m_positioning->setValue(ZTwoWaySwitch::Grayed);
    TurnPositioningOff();
    m_playbackChannels->setEnabled(false);
    m_recordChannels->setEnabled(false);

    applyToolStates(false);
    m_safeRecord->setEnabled(false);
    // The old value is put back rather than false, so a caller that is already suppressing events
    // still does so afterwards. Greying the tab is a change by the program, not a click by the
    // user.
    const bool suppressed = m_suppressEvents;
    m_suppressEvents = true;
    m_protectTab->setValue(ZTwoWaySwitch::Grayed);
    m_suppressEvents = suppressed;
    m_protectTab->setEnabled(false);
    m_position->hide();
    // The logo and the cassette pictures are brought forward by raising one over the others;
    // ShowFileOpen raises the cassette in the same way.
    m_logo->raise();
    // The waveform window is closed while the recording still exists, before the next line
    // destroys it.
    m_windows.closeLastWaveform();
    m_recording.reset();
    m_recordAllowed = false;
    ShowMessage(QStringLiteral("Idle"));
    ShowEmptyTitle();
}

// Needs m_recording set. It brings the whole window into line with the recording, and so serves
// after an erase as well as after an opening.
void fMain::ShowFileOpen()
{
    // Held up while the strip and the switches are loaded, so that setting them from the recording
    // does not count as the user changing them.
    m_suppressEvents = true;
    LoadStripFromRecording();
    TurnPositioningOff();
    applyKeys(WindowStates::recordingOpen);
    m_playbackChannels->setEnabled(true);
    m_recordChannels->setEnabled(true);
    // A mode is not a channel count: it is translated first, and the switch is On for two device
    // channels and Off for any other number.
    const auto stereo = [](int32_t mode) {
        return deviceChannelsForMode(mode) == 2 ? ZTwoWaySwitch::On : ZTwoWaySwitch::Off;
    };
    m_playbackChannels->setValue(stereo(m_recording->PlaybackMode()));
    m_recordChannels->setValue(stereo(m_recording->RecordMode()));
    // The switch is the reverse of the flag: On means the recording can be changed, Off means it
    // is protected, and Grayed, set by ShowNoFileOpen, means none is open. A file that cannot be
    // written therefore shows Off.
    m_protectTab->setValue(m_recording->ProtectTab() ? ZTwoWaySwitch::Off : ZTwoWaySwitch::On);
    m_suppressEvents = false;

    SoundCardFunctionControlsEnable();
    applyKeys(WindowStates::recordingOpen);
    m_position->show();
    RestorePositioningControls();

    m_positioning->setEnabled(true);
    m_positioning->setValue(ZTwoWaySwitch::Off);
    // A mark outside the scrollbars' range shows at the nearest end.
    m_position->setValue(m_recording->StartFrame());
    m_positionStop->setValue(m_recording->EndFrame());
    // The times are read back from the scrollbars, not from the marks, so they agree with what the
    // bars show: on a bar that ends at 1000, a mark of 1200 gives the time for 1000.
    m_timeStart->setText(positionTime(m_position->value()));
    m_timeEnd->setText(positionTime(m_positionStop->value()));

    applyToolStates(true);
    m_safeRecord->setEnabled(true);
    m_protectTab->setEnabled(true);
    ShowTitle(QString::fromStdString(m_recording->Title()),
              OvGen::ParseFileName(QString::fromStdString(m_recording->RecordingFileName())));
    m_cassetteAndLogo->raise();
    if (!m_openedFileNote.isEmpty()) {
        // The note is emptied before the message opens, so it is told once even if the window is
        // shown anew while the message is up.
        m_prompter.message(this, std::exchange(m_openedFileNote, QString()), MessageButtons::Ok,
                           Prompter::Icon::Information);
    }
    // A monitor kept on for the recording is heard as soon as it opens, at start too.
    followRecordSelect();
}

void fMain::ShowOpenError(const QString &path)
{
    const QString text = QStringLiteral("Error reading ovwavefile (") + path
        + QStringLiteral(") for one of the following reasons :-") + QStringLiteral("\n\n")
        + QStringLiteral("1/. This file is not a ovwavefile (.ovw).") + QLatin1Char('\n')
        + QStringLiteral("2/. The file has somehow been corrupted.") + QLatin1Char('\n')
        + QStringLiteral("3/. The file was produced by a more powerful version of Tamrix (e.g. "
                         "Tamrix PRO) which supports more tracks and higher sampling rates.");
    // The same words tamrix-cli gives for this file.
    const auto found = headerProblem(path.toStdString());
    // The specific finding is added when headerProblem has one, with its full stop supplied here;
    // otherwise the general reasons stand alone.
    m_prompter.message(this,
                       found ? text + QStringLiteral("\n\nWhat was found: ")
                               + QString::fromStdString(*found) + QLatin1Char('.')
                             : text,
                       MessageButtons::Ok);
}

// Shows the title, or one made from the file name when the title is blank, in the largest size
// from 10 points down that fits the label.
void fMain::ShowTitle(const QString &title, const QString &fileName)
{
    QString text = title.trimmed();
    if (text.isEmpty()) {
        text = TitleFromFileName(fileName);
    }
    QFont font = m_title->font();
    int size = 10;
    const auto widthAt = [this, &font, &text](int points) {
        font.setPointSizeF(points * scale());
        return QFontMetrics(font).horizontalAdvance(text);
    };
    // A text exactly as wide as the label counts as too wide. One that fits at 9 ends there; one
    // too wide at 10, 9 and 8 ends at 7, which is taken even if it does not fit. Sizes are
    // multiplied by the window's scale, so 10 is drawn as 15 at a scale of 1.5.
    while (widthAt(size) >= m_title->width() && size >= 8) {
        --size;
    }
    font.setPointSizeF(size * scale());
    m_title->setFont(font);
    ShellLook::setTextColour(m_title, ShellLook::titleText);
    m_title->setText(text);
}

void fMain::ShowEmptyTitle()
{
    QFont font = m_title->font();
    // The size is set outright, because the label may still have the reduced size of a long title.
    font.setPointSizeF(11 * scale());
    m_title->setFont(font);
    ShellLook::setTextColour(m_title, ShellLook::emptyTitleText);
    m_title->setText(QStringLiteral("empty"));
}

// A blank title is given as (Untitled) here, where ShowTitle would fall back on the file name; the
// file name already has its own line in this text.
QString fMain::ShowFileInfo() const
{
    if (!m_recording) {
        return QStringLiteral("No recording open");
    }
    const OvWaveMultitrack &r = *m_recording;
    const QString title = QString::fromStdString(r.Title()).trimmed();
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Filename: ") + QString::fromStdString(r.RecordingFileName()) + crlf
        + QStringLiteral("Title: ") + (title.isEmpty() ? QStringLiteral("(Untitled)") : title)
        + crlf + QStringLiteral("Sample Rate: ") + QString::number(r.SampleRate())
        + QStringLiteral(" Hz") + crlf + QStringLiteral("Tracks: ")
        + QString::number(r.NoOfTracks()) + crlf + QStringLiteral("Protection: ")
        + (r.ProtectTab() ? QStringLiteral("On (Read Only)") : QStringLiteral("Off (Recordable)"));
}
