// The main window's toolbar and logo open the program's own secondary windows.

#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "dialogs/HelpViewer.h"
#include "dialogs/fWaveform.h"
#include "settings/CalibrationSettings.h"
#include "shell/SecondaryWindows.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

using namespace shelltest;

// Closes each modal dialog as soon as it is open and idle, and notes its class.
class ModalCloser
{
public:
    // A modal dialog holds its caller inside a nested event loop, so the test cannot close it from
    // its next line. The timer fires within that loop instead, which is why a closer must exist
    // before the call that opens the dialog.
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { closeModal(); });
        m_timer.start(20);
    }
    std::vector<std::string> closed;

private:
    void closeModal()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // The property marks a dialog already handled, so a later tick while it is still closing
        // neither notes it twice nor rejects it again.
        if (dialog == nullptr || !dialog->isVisible() || dialog->property("closing").toBool()) {
            return;
        }
        dialog->setProperty("closing", true);
        closed.emplace_back(dialog->metaObject()->className());
        dialog->reject();
    }
    QTimer m_timer;
};

class SecondaryWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        state.RecordingsDirectory = folder.filePath(QStringLiteral("recordings/"));
        // The startup sequence does not run here, so the device results are set by hand.
        state.WaveInDeviceCount = 1;
        state.WaveOutDeviceCount = 1;
        state.InputOK = state.OutputOK = state.FullDuplexOK = state.FullDuplex = true;
    }

    // Goes from the bottom up, since each object is given those made before it. The card is handed
    // on as a raw pointer, so a test that wants another card must replace it before this call.
    void load()
    {
        host = std::make_unique<GuiHost>(state, prompter, card.card.get());
        windows = std::make_unique<SecondaryWindows>(state, settings, *host, card.card.get());
        const ShellServices services {settings, state,   card.card.get(), *host,
                                      prompter, browser, *windows};
        window = std::make_unique<fMain>(services);
        window->Form_Load();
        window->show();
    }

    // Needs load() first. The path is queued before Open is triggered, as the browser answers from
    // its results. A failed ASSERT in here leaves only this helper, not the calling test.
    void openRecording()
    {
        const QString path = folder.filePath(QStringLiteral("a.ovw"));
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        engine.setNoOfTracks(2);
        runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(2, 22050),
                                &engine);
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
        ASSERT_NE(window->CurrentRecording(), nullptr);
    }

public:
    QAction *tool(const char *key) const
    {
        return window->findChild<QAction *>(QLatin1String(key));
    }
    // The button lets a test send a real mouse click, which the window can refuse; trigger() runs
    // the action without passing through a widget.
    QWidget *toolButton(const char *key) const
    {
        return window->findChild<QToolBar *>()->widgetForAction(tool(key));
    }

protected:
    // Searches all descendants of the main window and drops hidden ones, so a window that is
    // closed but not yet destroyed is not counted.
    template<typename T> std::vector<T *> open() const
    {
        std::vector<T *> found;
        for (T *child : window->findChildren<T *>()) {
            if (child->isVisible()) {
                found.push_back(child);
            }
        }
        return found;
    }

public:
    void clickVisibleLogo()
    {
        for (const char *name : {"iCasetteLogo", "iCassetteAndLogo"}) {
            auto *logo = window->findChild<QWidget *>(QLatin1String(name));
            if (logo->isVisible()) {
                QTest::mouseClick(logo, Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no logo is showing";
    }

protected:
    QTemporaryDir folder;
    // Only the side effect matters: members are initialised in order of declaration, so this must
    // stay after `folder` and before `settings` for the store to be built on the temporary path.
    bool configSet = WindowFixtureConfig(folder);
    SettingsStore settings;
    AppState state;
    ScriptedPrompter prompter;
    ScriptedFileBrowser browser;
    runtest::VirtualCard card;
    // These three are destroyed in reverse order, the window first, so what load() passed by
    // reference or pointer outlives its users.
    std::unique_ptr<GuiHost> host;
    std::unique_ptr<SecondaryWindows> windows;
    std::unique_ptr<fMain> window;

private:
    static bool WindowFixtureConfig(const QTemporaryDir &dir)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           dir.filePath(QStringLiteral("config")));
        return true;
    }
};

TEST_F(SecondaryWindowsTest, GraphOpensAWindowEachTimeAndClosingTheRecordingClosesTheLastOnly)
{
    load();
    openRecording();
    tool("Waveform")->trigger();
    tool("Waveform")->trigger();
    const auto graphs = open<fWaveform>();
    ASSERT_EQ(graphs.size(), 2u);
    for (fWaveform *graph : graphs) {
        EXPECT_EQ(graph->StartFrame(), 1);
        EXPECT_TRUE(graph->isWindow());
        EXPECT_EQ(graph->problem(), QString());
    }
    // findChildren promises nothing here about which graph is the newer, so the older is picked by
    // comparison. The QPointer turns null if that graph is destroyed, where a plain pointer would
    // dangle.
    QPointer<fWaveform> first = graphs[0] == windows->lastWaveform() ? graphs[1] : graphs[0];

    tool("Close")->trigger();
    // No event loop runs between these lines, so pending deleteLater() calls are carried out here
    // before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows->lastWaveform(), nullptr);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
}

// `name` becomes the test's name, `open` runs the command on the fixture, and `dialog` is the
// class name ModalCloser must note.
struct ModalCase
{
    const char *name;
    std::function<void(SecondaryWindowsTest &)> open;
    const char *dialog;
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ModalCommands : public SecondaryWindowsTest, public ::testing::WithParamInterface<ModalCase>
{
};

TEST_P(ModalCommands, OpenTheirDialogModallyAndReturnWhenItCloses)
{
    load();
    ModalCloser closer;
    GetParam().open(*this);
    // Comparing the whole list also fails when a second dialog opened.
    EXPECT_EQ(closer.closed, std::vector<std::string> {GetParam().dialog});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Toolbar, ModalCommands,
    ::testing::Values(
        ModalCase {"Options", [](SecondaryWindowsTest &t) { t.tool("Options")->trigger(); },
                   "fOptions"},
        ModalCase {"Sound", [](SecondaryWindowsTest &t) { t.tool("Sound")->trigger(); },
                   "fSoundCard"},
        ModalCase {"Logo", [](SecondaryWindowsTest &t) { t.clickVisibleLogo(); }, "fAbout"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SecondaryWindowsTest, ClosingTheSoundCardDialogUpdatesRecForWhatTheDevicesNowDo)
{
    // Set before load(), so the window starts with REC disabled and only the dialog's own check of
    // the working card can turn InputOK back on.
    state.InputOK = false;
    load();
    openRecording();
    auto *rec = window->findChild<ZTwoWaySwitch *>(QStringLiteral("RecordSelect"));
    ASSERT_FALSE(rec->isEnabled());

    ModalCloser closer;
    tool("Sound")->trigger();
    EXPECT_TRUE(state.InputOK);
    EXPECT_TRUE(rec->isEnabled());
    EXPECT_EQ(rec->value(), ZTwoWaySwitch::Off);
}

// The delay is measured and kept for the rate the open recording's overdubs run at, not for the
// rate of new recordings.
TEST_F(SecondaryWindowsTest, CalibrationFromTheWindowIsForTheOpenRecordingsRate)
{
    // Replaced before load(), while nothing points to the old card yet.
    card = runtest::VirtualCard(
        std::map<std::string, std::string> {{"TAMRIX_VIRTUAL_EXTRA_DELAY", "300"}});
    settings.save(SettingKeys::SampleRate, QStringLiteral("32000"));
    load();
    openRecording(); // 22050 Hz
    QString shown;
    QTimer calibrateOnce;
    // ModalCloser would reject the dialog at once; this timer has to press the calibrate button
    // and read the result first.
    QObject::connect(&calibrateOnce, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped before the click, so a tick during the calibration cannot start another.
        calibrateOnce.stop();
        dialog->findChild<QPushButton *>(QStringLiteral("cCalibrate"))->click();
        shown = dialog->findChild<QLabel *>(QStringLiteral("lCalibration"))->text();
        dialog->reject();
    });
    calibrateOnce.start(20);
    tool("Sound")->trigger();

    const auto kept = [&](int rate) {
        return CalibratedDelayFrames(
            settings,
            calibrationPair(*card.card, state.WaveInDeviceId, state.WaveOutDeviceId, rate));
    };
    // The card's 300 extra frames must be stored under 22050, the recording's rate, while 32000,
    // the rate for new recordings, still gives 0.
    EXPECT_EQ(kept(22050), 300);
    EXPECT_EQ(kept(32000), 0);
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" at 22050 Hz"))) << shown.toStdString();
    EXPECT_TRUE(prompter.messages.empty());
}

// The dialog checks the devices before it shows, letting events run: clicks on the main window
// then, and a second Sound, must not reach anything.
TEST_F(SecondaryWindowsTest, TheMainWindowIgnoresInputWhileTheSoundCardDialogOpens)
{
    load();
    bool duringCheck = false;
    // Fires the first time events run, which is inside the Sound command below. No active modal
    // widget at that moment means the dialog has not shown yet.
    QTimer::singleShot(0, window.get(), [&] {
        duringCheck = QApplication::activeModalWidget() == nullptr;
        QTest::mouseClick(toolButton("Help"), Qt::LeftButton);
        QTest::mouseClick(toolButton("Sound"), Qt::LeftButton);
        // Called directly as well, since the clicks may be stopped at the window and would then
        // not show that a second call is refused.
        windows->showSoundCard(window.get());
    });
    ModalCloser closer;
    tool("Sound")->trigger();

    // Without this the test could pass with the clicks never sent during the check.
    ASSERT_TRUE(duringCheck) << "the opening check let no events run";
    EXPECT_EQ(closer.closed, std::vector<std::string> {"fSoundCard"});
    EXPECT_TRUE(open<HelpViewer>().empty());

    // Afterwards the window answers again.
    QTest::mouseClick(toolButton("Help"), Qt::LeftButton);
    EXPECT_EQ(open<HelpViewer>().size(), 1u);
}

TEST_F(SecondaryWindowsTest, HelpShowsOneViewerForTheMainWindow)
{
    load();
    tool("Help")->trigger();
    tool("Help")->trigger();
    const auto viewers = open<HelpViewer>();
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_TRUE(viewers[0]->documentFound());
    EXPECT_TRUE(prompter.messages.empty());
}

} // namespace
