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

    void overdubByHand()
    {
        ::overdubByHand(path.toStdString());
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
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo overdub of tracks 3–4"));
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Nothing to redo"));
    EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(redo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(now(), before);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Redo overdub of tracks 3–4"));
    EXPECT_EQ(control<QLabel>(QStringLiteral("lMessage"))->text(),
              QStringLiteral("Undone: overdub of tracks 3–4"));

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(now(), after);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().toStdString();
}

TEST_F(WindowUndo, AnEraseIsUndoneWithTheRecordingsSettings)
{
    load();
    prompter.answers.push_back(MessageResult::Yes);
    tool("Erase")->trigger();
    EXPECT_EQ(now().size(), 1354U);
    QAction *undo = tool("Undo");
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo erase"));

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
