// Undo and Redo in the main window: named after the step, reached by Ctrl+Z and Ctrl+Shift+Z,
// giving the recording back byte for byte; Erase undoable; a recording another program writes is
// not opened.

#include "EngineTestSupport.h"
#include "JournalTestSupport.h"
#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "engine/RecordingLock.h"

#include <QLabel>

#include <unistd.h>

namespace {

using namespace shelltest;
using Bytes = std::vector<uint8_t>;

class WindowUndo : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        path = file(QStringLiteral("song.ovw"));
        runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(4, 3000));
        before = readAll(path.toStdString());
        settings.save(SettingKeys::CurrentWavefile, path);
    }

    void overdubByHand(uint8_t value = 0x55)
    {
        ::overdubByHand(path.toStdString(), true, value);
        after = readAll(path.toStdString());
    }

    Bytes now() const { return readAll(path.toStdString()); }

    QString path;
    Bytes before;
    Bytes after;
};

TEST_F(WindowUndo, CtrlZAndCtrlShiftZTakeTheNamedStepBackAndDoItAgain)
{
    overdubByHand();
    load();
    QAction *undo = tool("Undo");
    QAction *redo = tool("Redo");
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo overdub of tracks 3–4 (Ctrl+Z)"));
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Nothing to redo (Ctrl+Shift+Z)"));
    EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(redo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(now(), before);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Redo overdub of tracks 3–4 (Ctrl+Shift+Z)"));
    EXPECT_EQ(control<QLabel>(QStringLiteral("lMessage"))->text(),
              QStringLiteral("Undone: overdub of tracks 3–4"));

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(now(), after);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().toStdString();
}

// Protecting the recording turns both buttons off, each saying why, and their keys say it in the
// status line instead of doing nothing.
TEST_F(WindowUndo, AProtectedRecordingCannotBeUndoneAndTheKeysSayWhy)
{
    overdubByHand(0x55);
    overdubByHand(0x66);
    load();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(now(), after);
    ASSERT_TRUE(tool("Undo")->isEnabled());
    ASSERT_TRUE(tool("Redo")->isEnabled());

    click("ProtectTab");
    ASSERT_TRUE(engine().ProtectTab());
    const Bytes protectedState = now();
    const struct
    {
        const char *tool;
        Qt::KeyboardModifiers keys;
        QString tip;
        QString status;
    } cases[] = {
        {"Undo", Qt::ControlModifier,
         QStringLiteral("Undo (Ctrl+Z) is off: the recording is write protected"),
         QStringLiteral("Cannot undo: the recording is write protected")},
        {"Redo", Qt::ControlModifier | Qt::ShiftModifier,
         QStringLiteral("Redo (Ctrl+Shift+Z) is off: the recording is write protected"),
         QStringLiteral("Cannot redo: the recording is write protected")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_FALSE(tool(c.tool)->isEnabled());
        EXPECT_EQ(tool(c.tool)->toolTip(), c.tip);
        QTest::keyClick(window.get(), Qt::Key_Z, c.keys);
        EXPECT_EQ(control<QLabel>(QStringLiteral("lMessage"))->text(), c.status);
        EXPECT_EQ(now(), protectedState);
    }
}

TEST_F(WindowUndo, AnEraseIsUndoneWithTheRecordingsSettings)
{
    load();
    prompter.answers.push_back(MessageResult::Yes);
    tool("Erase")->trigger();
    EXPECT_EQ(now().size(), 1354U);
    QAction *undo = tool("Undo");
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo erase (Ctrl+Z)"));

    undo->trigger();
    EXPECT_EQ(now(), before);
    EXPECT_EQ(engine().FileSizeInSamples(), 3000.0);
    tool("Redo")->trigger();
    EXPECT_EQ(now().size(), 1354U);
}

TEST_F(WindowUndo, ARecordingAnotherProgramWritesIsNotOpened)
{
    std::string refusal;
    const auto other = RecordingLock::take(path.toStdString(), refusal);
    ASSERT_TRUE(other) << refusal;
    load();
    ASSERT_EQ(prompter.messages.size(), 1U);
    const QString message = prompter.messages.front();
    EXPECT_TRUE(message.startsWith(path + QStringLiteral(" is open for writing in ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("(process %1)").arg(::getpid())))
        << message.toStdString();
    EXPECT_EQ(window->CurrentRecording(), nullptr);
    EXPECT_EQ(now(), before);
}

} // namespace
