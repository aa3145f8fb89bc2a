// The program's questions all destroy something on Yes (erase, overwrite, close unprotected):
// on the real message boxes, Enter and Escape keep it and only Yes goes on.

#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "dialogs/fNewFile.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

using namespace shelltest;

// Runs `act` on the first modal window of type T to come up.
template<typename T> void whenModal(std::function<void(T &)> act)
{
    // A modal window blocks its caller in an event loop of its own, where timers still fire. So
    // whenModal has to be called before the line that opens the window.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        if (modal == nullptr) {
            return;
        }
        // Stopped before acting, because the action may open another modal window whose event loop
        // would fire this timer again and repeat the action.
        poll->stop();
        // Deleted later, since this lambda is still running from the timer's own signal.
        poll->deleteLater();
        act(*modal);
    });
    poll->start(10);
}

struct Answer
{
    const char *name;
    std::function<void(QMessageBox &)> give;
    MessageResult expected;
};

// The Yes row matters as much as the others: without it, a prompter that answered No to everything
// would pass.
const Answer answers[] = {
    {"Enter", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }, MessageResult::No},
    {"Escape", [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); }, MessageResult::No},
    {"No", [](QMessageBox &box) { box.button(QMessageBox::No)->click(); }, MessageResult::No},
    {"Yes", [](QMessageBox &box) { box.button(QMessageBox::Yes)->click(); }, MessageResult::Yes},
};

TEST(QtPrompterQuestions, OnlyYesAnswersYes)
{
    for (const Answer &answer : answers) {
        SCOPED_TRACE(answer.name);
        QtPrompter qt;
        Prompter &prompter = qt;
        whenModal<QMessageBox>(answer.give);
        EXPECT_EQ(prompter.message(nullptr, QStringLiteral("Erase it all?"), MessageButtons::YesNo),
                  answer.expected);
    }
}

class DestructiveQuestions : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Has to be set before load(), which chooses between the real and the scripted prompter
        // when it builds the host and window.
        realPrompter = std::make_unique<QtPrompter>();
    }

    // Writes a recording of 2 tracks and 1000 frames through a separate engine and host, so the
    // window under test is not involved until open() is called.
    QString recording(const QString &name, bool protectTab)
    {
        const QString path = file(name);
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        engine.setProtectTab(protectTab);
        runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(2, 1000),
                                &engine);
        return path;
    }

    void open(const QString &path)
    {
        // Queued before the trigger, because the scripted browser answers Cancel when it has no
        // result left.
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
    }
};

TEST_F(DestructiveQuestions, EnterErasesNothing)
{
    load();
    const QString path = recording(QStringLiteral("keep.ovw"), false);
    open(path);
    // Read after opening, so a difference later can only come from the Erase command.
    const auto before = runtest::rawSamples(path.toStdString());

    whenModal<QMessageBox>([](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); });
    tool("Erase")->trigger();

    EXPECT_FALSE(engine().NewFile());
    EXPECT_EQ(runtest::rawSamples(path.toStdString()), before);
}

TEST_F(DestructiveQuestions, EnterLeavesTheProtectionOnAndTheRecordingOpen)
{
    load();
    const QString path = recording(QStringLiteral("tab.ovw"), true);
    open(path);

    whenModal<QMessageBox>([](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); });
    click("ProtectTab");

    // Fatal because engine() dereferences this pointer, and its own check would not stop the test.
    ASSERT_NE(window->CurrentRecording(), nullptr);
    EXPECT_TRUE(engine().ProtectTab());
    // The switch stands at Off while the engine's ProtectTab() is true: the two read opposite ways
    // for the same state.
    EXPECT_EQ(control("ProtectTab")->value(), ZTwoWaySwitch::Off);
}

TEST_F(DestructiveQuestions, EnterOverwritesNoExistingFile)
{
    // Saved before load(), which builds the window and the dialog browser on this store.
    settings.save(SettingKeys::Directory, folder.path());
    useFileDialog = true;
    load();
    const QString path = recording(QStringLiteral("Taken.ovw"), false);
    const auto before = runtest::rawSamples(path.toStdString());

    // Proves that the overwrite question really came up; the file would also be unchanged if
    // nothing had been asked.
    bool asked = false;
    // The watchers are nested because the windows are: Create blocks on the message box, so the
    // inner watcher must be waiting before the click. When click() returns, the box has been
    // answered and asked is set.
    whenModal<fNewFile>([&asked](fNewFile &dialog) {
        whenModal<QMessageBox>([&asked](QMessageBox &box) {
            asked = box.text().contains(QStringLiteral("overwrite"));
            QTest::keyClick(&box, Qt::Key_Return);
        });
        dialog.findChild<QLineEdit *>(QStringLiteral("tFilename"))
            ->setText(QStringLiteral("Taken"));
        dialog.findChild<QPushButton *>(QStringLiteral("cCreate"))->click();
        // Not overwriting leaves the browser up for another name; this test gives up instead.
        if (dialog.isVisible()) {
            // Ends the dialog's event loop, without which the New trigger below would not return.
            dialog.reject();
        }
    });
    tool("New")->trigger();

    EXPECT_TRUE(asked);
    EXPECT_EQ(runtest::rawSamples(path.toStdString()), before);
    // No recording was open at the start, so a null here shows that declining neither created nor
    // opened one.
    EXPECT_EQ(window->CurrentRecording(), nullptr);
}

} // namespace
