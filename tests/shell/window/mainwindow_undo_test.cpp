// Undo and Redo in the main window: named after the step, reached by Ctrl+Z and Ctrl+Shift+Z,
// giving the recording back byte for byte; Erase undoable; a recording another program writes is
// not opened.

#include "EngineTestSupport.h"
#include "JournalTestSupport.h"
#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "engine/format/RecordingLock.h"

#include <QLabel>

#include <unistd.h>

namespace {

using namespace shelltest;
using Bytes = std::vector<uint8_t>;

// Checks that steps journalled for a recording can be taken back and redone from the main window,
// with the file on disk as the judge. Each test starts from a fresh 4-track recording whose bytes
// are kept in before; the helpers then change the file directly and keep the result in after. They
// must run ahead of load(), so that the window opens a recording that already has a step to undo.
// From there the tests drive the window by keys or tool buttons and compare now() with the kept
// bytes, along with tooltips, status line and prompts.
class WindowUndo : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        path = file(QStringLiteral("song.ovw"));
        runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(4, 3000));
        before = readAll(path.toStdString());
        // load() is given no path, so the recording to open has to be in the settings before a
        // test calls it.
        settings.save(SettingKeys::CurrentWavefile, path);
    }

    // The value tells one overdub from the next: two calls with 0x55 and 0x66 make two steps with
    // different bytes. Only the state after the latest call is kept in after.
    void overdubByHand(uint8_t value = 0x55)
    {
        ::overdubByHand(path.toStdString(), true, value);
        after = readAll(path.toStdString());
    }

    // A take of track 2 that lengthens the recording by 3000 frames, as a writer does it.
    void takePastTheEndByHand()
    {
        const int fd = ::open(path.toStdString().c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        std::string error;
        // The mask has one bit per track, lowest first: 0b0010 is bit 1, which the window reports
        // as track 2.
        auto step = JournalStep::begin(path.toStdString(), fd, StepKind::Record, 0b0010, error);
        ASSERT_TRUE(step) << error;
        // A frame takes 8 bytes across the 4 tracks, so 3000 frames make 24000 bytes.
        const Bytes frames(3000 * 8, 0x33);
        const auto end = static_cast<int64_t>(before.size());
        // The journal has to hear of the range before the bytes are written. This range starts at
        // the old end of the file, so the write only appends.
        ASSERT_TRUE(step->beforeWrite(end, int64_t(frames.size()))) << step->error();
        ASSERT_EQ(::pwrite(fd, frames.data(), frames.size(), end), ssize_t(frames.size()));
        ASSERT_TRUE(step->finish(int64_t {1} << 30)) << step->error();
        // The step was begun with this descriptor, so it is let go while the descriptor is still
        // open.
        step.reset();
        ::close(fd);
        after = readAll(path.toStdString());
    }

    // Reads the file anew on each call, so a comparison sees what is on disk and not what the
    // engine holds in memory.
    Bytes now() const { return readAll(path.toStdString()); }

    QString path;
    Bytes before;
    // Empty until one of the helpers has run.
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

    // Qt delivers a window's shortcuts only while that window is active, so the key presses have
    // to wait for it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(now(), before);
    // The overdub was the only step, so nothing is left to undo.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Redo overdub of tracks 3–4 (Ctrl+Shift+Z)"));
    EXPECT_EQ(control<QLabel>(QStringLiteral("lMessage"))->text(),
              QStringLiteral("Undone: overdub of tracks 3–4"));

    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(now(), after);
    EXPECT_TRUE(undo->isEnabled());
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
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
    // Undoing one of the two overdubs leaves a step on either side. Both buttons are then enabled,
    // and turning them off can only come from the protection.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_NE(now(), after);
    ASSERT_TRUE(tool("Undo")->isEnabled());
    ASSERT_TRUE(tool("Redo")->isEnabled());

    click("ProtectTab");
    ASSERT_TRUE(engine().ProtectTab());
    // Taken after the click, so the comparison below holds whatever protecting itself writes to
    // the file.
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

// A disk that holds the take but has no room for what would redo it (a file-size limit below the
// take, above the header the undo writes): the undo asks, and goes ahead only on Yes.
TEST_F(WindowUndo, AnUndoWithoutRoomToRedoAsksAndGoesAheadOnYes)
{
    takePastTheEndByHand();
    load();
    // The take's 24000 bytes are over this limit, so they cannot be saved for a redo.
    const FileSizeLimit limit(10000);
    // No has to come first: it leaves the file and the step as they were, so the second round can
    // ask again. Yes uses the step up.
    for (const MessageResult answer : {MessageResult::No, MessageResult::Yes}) {
        SCOPED_TRACE(answer == MessageResult::Yes ? "yes" : "no");
        // Emptied each round, so that the count of one below means this undo asked exactly once.
        prompter.messages.clear();
        prompter.answers = {answer};
        tool("Undo")->trigger();
        ASSERT_EQ(prompter.messages.size(), 1U);
        const QString question = prompter.messages.front();
        EXPECT_TRUE(question.startsWith(QStringLiteral(
            "There is no room to undo the recording of track 2 and keep the way back (redo): ")))
            << question.toStdString();
        EXPECT_TRUE(question.endsWith(
            QStringLiteral("Nothing was changed.\n\nUndo without the possibility to redo?")))
            << question.toStdString();
        EXPECT_EQ(now(), answer == MessageResult::Yes ? before : after);
        EXPECT_EQ(tool("Undo")->isEnabled(), answer == MessageResult::No);
    }
    // The user gave up the way back by answering Yes, so the undone take cannot be redone.
    EXPECT_FALSE(tool("Redo")->isEnabled());
    EXPECT_EQ(control<QLabel>(QStringLiteral("lMessage"))->text(),
              QStringLiteral("Undone: recording of track 2"));
}

// "Take 2" names the same file as "Take 1": the new recording made over it is a step, and undoing
// it gives back the old take, byte for byte, with the steps it had.
TEST_F(WindowUndo, ANewRecordingOverAnOldOneIsUndoneWithTheOldOnesSteps)
{
    overdubByHand();
    load();
    tool("Close")->trigger();
    // The scripted result has to be queued before New is triggered. It gives the same path with a
    // new title and 8 tracks, which makes the track count a sign of which recording is open.
    FileBrowserResult take2 = ScriptedFileBrowser::chosen(path);
    take2.Title = QStringLiteral("Take 2");
    take2.NoOfTracks = 8;
    browser.results.push_back(take2);
    tool("New")->trigger();
    ASSERT_NE(window->CurrentRecording(), nullptr);
    const Bytes made = now();
    // The size of a recording without frames; the erased 4-track recording below has the same
    // size, so it does not depend on the track count.
    EXPECT_EQ(made.size(), 1354U);
    EXPECT_EQ(engine().NoOfTracks(), 8);
    EXPECT_EQ(tool("Undo")->toolTip(),
              QStringLiteral("Undo new recording made over the old one (Ctrl+Z)"));

    const struct
    {
        const char *tool;
        // A reference is enough, since after, before and made all outlive the table.
        const Bytes &state;
        int tracks;
    } steps[] = {{"Undo", after, 4}, {"Undo", before, 4}, {"Redo", after, 4}, {"Redo", made, 8}};
    // The rows build on each other: from the new recording back to the overdubbed take, back to
    // the untouched one, then forward through both. The engine's track count goes 4, 4, 4, 8,
    // which shows that the window follows the file each time.
    for (const auto &step : steps) {
        SCOPED_TRACE(step.tool);
        tool(step.tool)->trigger();
        EXPECT_EQ(now(), step.state);
        EXPECT_EQ(engine().NoOfTracks(), step.tracks);
    }
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().toStdString();
}

// Erase is done through the window, so its step comes from the program itself and not from a
// helper.
TEST_F(WindowUndo, AnEraseIsUndoneWithTheRecordingsSettings)
{
    load();
    // Erase asks first, so the answer must be waiting before the button is triggered.
    prompter.answers.push_back(MessageResult::Yes);
    tool("Erase")->trigger();
    EXPECT_EQ(now().size(), 1354U);
    QAction *undo = tool("Undo");
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo erase (Ctrl+Z)"));

    undo->trigger();
    EXPECT_EQ(now(), before);
    // The engine has to report the old length again, besides the bytes being back on disk.
    EXPECT_EQ(engine().FileSizeInSamples(), 3000.0);
    tool("Redo")->trigger();
    EXPECT_EQ(now().size(), 1354U);
}

TEST_F(WindowUndo, ARecordingAnotherProgramWritesIsNotOpened)
{
    std::string refusal;
    // The lock is held by this variable until the test ends, so load() finds it taken. The test's
    // own process plays the other program, which is why the message must name getpid().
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
