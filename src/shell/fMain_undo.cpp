// Undo and Redo of the steps kept in the open recording's undo journal (record, overdub, erase),
// the writer's lock the window holds on the open recording, and Erase as an undoable step.

#include "shell/fMain.h"

#include "engine/format/RecordingTempo.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/undo/UndoJournal.h"
#include "settings/SettingsStore.h"
#include "settings/UndoSettings.h"
#include "shell/Prompter.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QToolBar>

namespace {

// Keeps Undo and Redo in step with the open recording's journal and carries the steps out. The
// window stores no list of steps: a journal object is built from the recording's file name each
// time one is needed. lockRecording takes the writer's lock that refreshUndoTools, takeBack and
// the undoable erase all require. After a step has changed the file, the lock follows it, the
// header is read again and the window is shown afresh. Refusals and errors reach the user through
// the prompter.
QString stepText(const UndoStep &step)
{
    return QString::fromStdString(step.name());
}

} // namespace

void fMain::buildUndoTools()
{
    m_undo = addUndoTool(QStringLiteral("Undo"), QStringLiteral(":/pictures/tool-undo.svg"),
                         QKeySequence(Qt::CTRL | Qt::Key_Z), false);
    m_redo = addUndoTool(QStringLiteral("Redo"), QStringLiteral(":/pictures/tool-redo.svg"),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), true);
    refreshUndoTools();
}

// A disabled action lets its key go by unseen; the key then reaches a shortcut of the window's
// own, which says in the status line why nothing happens. Only one of the two is ever enabled, so
// the key is never ambiguous.
QAction *fMain::addUndoTool(const QString &key, const QString &picture, const QKeySequence &keys,
                            bool redo)
{
    QAction *action = m_toolbar->addAction(QIcon(picture), key);
    action->setObjectName(key);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    m_tools.insert(key, action);
    if (QWidget *widget = m_toolbar->widgetForAction(action)) {
        widget->setMouseTracking(true);
        watchForHelp(widget, [this] { return undoHelpText(); });
    }
    auto *refused = new QShortcut(keys, this);
    refused->setAutoRepeat(false);
    connect(refused, &QShortcut::activated, this, [this, redo] { explainTakeBack(redo); });
    (redo ? m_redoRefused : m_undoRefused) = refused;
    return action;
}

// Why the window may not change the recording through its journal now; empty when it may.
QString fMain::takeBackRefusal() const
{
    if (!m_recording || !m_writerLock) {
        return QStringLiteral("no recording is open for writing");
    }
    if (!m_recording->Stopped() || !m_toolbar->isEnabled()) {
        return QStringLiteral("a run is going on");
    }
    if (m_recording->ProtectTab()) {
        return QStringLiteral("the recording is write protected");
    }
    return {};
}

// Named after the step each would take back or do again, with the key that does it; usable only
// while the window may write the recording.
void fMain::refreshUndoTools()
{
    if (m_undo == nullptr) {
        return;
    }
    const QString refusal = takeBackRefusal();
    std::optional<UndoStep> undo;
    std::optional<UndoStep> redo;
    if (refusal.isEmpty()) {
        const UndoJournal journal(m_recording->RecordingFileName());
        undo = journal.nextUndo();
        redo = journal.nextRedo();
    }
    const auto show = [&refusal](QAction *action, QShortcut *refused,
                                 const std::optional<UndoStep> &step, const QString &verb,
                                 const QString &nothing) {
        action->setEnabled(step.has_value());
        refused->setEnabled(!step.has_value());
        const QString key
            = QStringLiteral(" (") + action->shortcut().toString(QKeySequence::NativeText) + ')';
        if (!refusal.isEmpty()) {
            action->setToolTip(verb + key + QStringLiteral(" is off: ") + refusal);
        } else {
            action->setToolTip((step ? verb + ' ' + stepText(*step) : nothing) + key);
        }
    };
    show(m_undo, m_undoRefused, undo, QStringLiteral("Undo"), QStringLiteral("Nothing to undo"));
    show(m_redo, m_redoRefused, redo, QStringLiteral("Redo"), QStringLiteral("Nothing to redo"));
}

// Ctrl+Z or Ctrl+Shift+Z while the button is off. During a run or its countdown the status line
// is the run's.
void fMain::explainTakeBack(bool redo)
{
    if (!m_toolbar->isEnabled() || (m_recording && !m_recording->Stopped())) {
        return;
    }
    const QString refusal = takeBackRefusal();
    if (!refusal.isEmpty()) {
        ShowMessage((redo ? QStringLiteral("Cannot redo: ") : QStringLiteral("Cannot undo: "))
                    + refusal);
    } else {
        ShowMessage(redo ? QStringLiteral("Nothing to redo") : QStringLiteral("Nothing to undo"));
    }
}

// The list of steps, newest first, with the side each is on.
QString fMain::undoHelpText() const
{
    QString text = QStringLiteral(
        "Undo (Ctrl+Z) takes back the newest recording, overdub, import or erase of this "
        "recording, or a new recording made over it, byte for byte; Redo (Ctrl+Shift+Z) does "
        "again what was undone last. The steps are kept beside the recording (in a folder ending "
        ".undo) up to the disk budget set in Options, and survive a restart.");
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
    if (!takeBackRefusal().isEmpty()) {
        explainTakeBack(redo);
        return;
    }
    UndoJournal journal(m_recording->RecordingFileName());
    const std::optional<UndoStep> step = redo ? journal.nextRedo() : journal.nextUndo();
    if (!step || !takeBackStep(journal, redo)) {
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

// False, the recording as it was, once the user has been told why. Where the disk has no room to
// keep the way back, an undo may still go ahead without it, if the user agrees.
bool fMain::takeBackStep(UndoJournal &journal, bool redo)
{
    std::string error;
    bool noRoomForRedo = false;
    if (redo ? journal.redo(error) : journal.undo(error, &noRoomForRedo)) {
        return true;
    }
    if (!noRoomForRedo) {
        m_prompter.message(this, QString::fromStdString(error), MessageButtons::Ok);
        return false;
    }
    const QString question = QString::fromStdString(error)
        + QStringLiteral("\n\nUndo without the possibility to redo?");
    if (m_prompter.message(this, question, MessageButtons::YesNo) != MessageResult::Yes) {
        return false;
    }
    if (!journal.undoWithoutRedo(error)) {
        m_prompter.message(this, QString::fromStdString(error), MessageButtons::Ok);
        return false;
    }
    return true;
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
    // Nor is the old one's tempo.
    std::string ignored;
    writeTempo(path.toStdString(), std::nullopt, ignored);
    return m_writerLock && m_writerLock->follow();
}

std::optional<bool> fMain::eraseKeepingUndo(StepKind kind)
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
    if (!journal.erase([&] { return created = m_recording->CreateFile(); }, budget, error, kind)) {
        if (!created) {
            return false;
        }
        m_prompter.message(this, QString::fromStdString(error), MessageButtons::Ok);
        return std::nullopt;
    }
    m_writerLock->follow();
    return true;
}
