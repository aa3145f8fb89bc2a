// Undo and Redo of the steps kept in the open recording's undo journal (record, overdub, erase),
// the writer's lock the window holds on the open recording, and Erase as an undoable step.

#include "shell/fMain.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/UndoJournal.h"
#include "settings/SettingsStore.h"
#include "settings/UndoSettings.h"
#include "shell/Prompter.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QToolBar>

namespace {

QString stepText(const UndoStep &step)
{
    return QString::fromStdString(step.name());
}

} // namespace

void fMain::buildUndoTools()
{
    m_undo = m_toolbar->addAction(QIcon(QStringLiteral(":/pictures/tool-undo.svg")),
                                  QStringLiteral("Undo"));
    m_undo->setObjectName(QStringLiteral("Undo"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = m_toolbar->addAction(QIcon(QStringLiteral(":/pictures/tool-redo.svg")),
                                  QStringLiteral("Redo"));
    m_redo->setObjectName(QStringLiteral("Redo"));
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction *action : {m_undo, m_redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        m_tools.insert(action->objectName(), action);
        if (QWidget *widget = m_toolbar->widgetForAction(action)) {
            widget->setMouseTracking(true);
            watchForHelp(widget, [this] { return undoHelpText(); });
        }
    }
    refreshUndoTools();
}

// Named after the step each would take back or do again; usable only while the window may write
// the recording: open, locked, not protected and no run going on.
void fMain::refreshUndoTools()
{
    if (m_undo == nullptr) {
        return;
    }
    const bool usable = m_recording && m_writerLock && m_recording->Stopped
        && !m_recording->ProtectTab() && m_toolbar->isEnabled();
    std::optional<UndoStep> undo;
    std::optional<UndoStep> redo;
    if (usable) {
        const UndoJournal journal(m_recording->RecordingFileName());
        undo = journal.nextUndo();
        redo = journal.nextRedo();
    }
    m_undo->setEnabled(undo.has_value());
    m_redo->setEnabled(redo.has_value());
    m_undo->setToolTip(undo ? QStringLiteral("Undo ") + stepText(*undo)
                            : QStringLiteral("Nothing to undo"));
    m_redo->setToolTip(redo ? QStringLiteral("Redo ") + stepText(*redo)
                            : QStringLiteral("Nothing to redo"));
}

// The list of steps, newest first, with the side each is on.
QString fMain::undoHelpText() const
{
    QString text = QStringLiteral(
        "Undo (Ctrl+Z) takes back the newest recording, overdub or erase of this recording, byte "
        "for byte; Redo (Ctrl+Shift+Z) does again what was undone last. The steps are kept beside "
        "the recording (in a folder ending .undo) up to the disk budget set in Options, and "
        "survive a restart.");
    if (!m_recording) {
        return text;
    }
    const std::vector<UndoStep> steps = UndoJournal(m_recording->RecordingFileName()).steps();
    text += steps.empty() ? QStringLiteral(" Nothing is kept yet.") : QStringLiteral(" Kept:");
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        text += QStringLiteral("\n  ") + stepText(*it)
            + (it->undone ? QStringLiteral(" (undone)") : QString());
    }
    return text;
}

void fMain::UndoCommand()
{
    takeBack(false);
}

void fMain::RedoCommand()
{
    takeBack(true);
}

void fMain::takeBack(bool redo)
{
    if (!m_recording || !m_writerLock || !m_recording->Stopped || m_recording->ProtectTab()) {
        return;
    }
    UndoJournal journal(m_recording->RecordingFileName());
    const std::optional<UndoStep> step = redo ? journal.nextRedo() : journal.nextUndo();
    std::string error;
    if (!step || !(redo ? journal.redo(error) : journal.undo(error))) {
        if (!error.empty()) {
            m_prompter.message(this, QString::fromStdString(error), MessageButtons::Ok);
        }
        refreshUndoTools();
        return;
    }
    m_writerLock->follow();
    if (!m_recording->LoadWaveFileHeader()) {
        ShowOpenError(QString::fromStdString(m_recording->RecordingFileName()));
        ShowNoFileOpen();
        return;
    }
    ShowFileOpen();
    ShowMessage((redo ? QStringLiteral("Redone: ") : QStringLiteral("Undone: ")) + stepText(*step));
}

std::unique_ptr<RecordingLock> fMain::writerLockOn(const QString &path)
{
    const std::string name = path.toStdString();
    // The window's own lock on this file or name would refuse the new one.
    if (m_writerLock && m_writerLock->covers(name)) {
        m_writerLock.reset();
    }
    std::string refusal;
    std::unique_ptr<RecordingLock> lock = RecordingLock::take(name, refusal);
    if (!lock) {
        m_prompter.message(this, QString::fromStdString(refusal), MessageButtons::Ok);
        return nullptr;
    }
    QStringList notes;
    for (const std::string &note : UndoJournal(name).recover()) {
        notes << QString::fromStdString(note);
    }
    if (!notes.isEmpty()) {
        m_prompter.message(this, notes.join(QLatin1Char('\n')), MessageButtons::Ok);
    }
    return lock;
}

bool fMain::lockRecording(const QString &path)
{
    m_writerLock = writerLockOn(path);
    return m_writerLock != nullptr;
}

// A new recording made over an old one of that name: the old one's steps are of no use to it.
// The lock taken on the name before the file was made moves to the file.
bool fMain::claimNewRecording(const QString &path)
{
    UndoJournal::discard(path.toStdString());
    return m_writerLock && m_writerLock->follow();
}

std::optional<bool> fMain::eraseKeepingUndo()
{
    const int64_t budget = undoBudgetBytes(m_settings);
    if (budget <= 0 || !m_writerLock) {
        const bool created = m_recording->CreateFile();
        if (created && m_writerLock) {
            m_writerLock->follow(); // the empty recording is a new file
        }
        return created;
    }
    UndoJournal journal(m_recording->RecordingFileName());
    std::string error;
    bool created = true;
    if (!journal.erase([&] { return created = m_recording->CreateFile(); }, budget, error)) {
        if (!created) {
            return false;
        }
        m_prompter.message(this, QString::fromStdString(error), MessageButtons::Ok);
        return std::nullopt;
    }
    m_writerLock->follow();
    return true;
}
