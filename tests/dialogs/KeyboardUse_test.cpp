// Every dialog and secondary window used from the keyboard alone: Tab reaches each control that
// takes the keyboard and comes round again, each control it reaches is named for a screen
// reader (by a label bound to it, its own words or its group), Enter has a default button to
// press where the dialog confirms something, and Escape closes it.

#include "dialogs/HelpViewer.h"
#include "dialogs/fAbout.h"
#include "dialogs/fBounce.h"
#include "dialogs/fNewFile.h"
#include "dialogs/fOptions.h"
#include "dialogs/fSoundCard.h"
#include "dialogs/fTempo.h"
#include "dialogs/fWaveform.h"
#include "engine/EngineHost.h"
#include "settings/AppState.h"
#include "settings/SettingsStore.h"
#include "wave/virtual/VirtualWaveService.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the application's host so that no dialog under test has to wait: message boxes are
// answered at once and the clock stands still at 0.
class QuietHost : public EngineHost
{
public:
    // Ignores the time asked for and only lets pending events run.
    void yield(std::chrono::milliseconds) override { QCoreApplication::processEvents(); }
    MessageResult messageBox(const std::string &, MessageButtons) override
    {
        return MessageResult::Ok;
    }
    int clockTicks() const override { return 0; }
    void setClockTicks(int) override { }
};

std::string nameOf(const QWidget *widget)
{
    // Falls back to the class name, so an entry such as QPushButton can stand in an expected Tab
    // order. Two unnamed controls of one class look the same there.
    return (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                           : widget->objectName())
        .toStdString();
}

// What a screen reader says a control is called.
QString spokenName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessible interface gets an empty name and is therefore reported as
    // unnamed.
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// The controls Tab visits from the one that has the keyboard, in order, once round. A control
// may keep the keyboard for several presses (the help text steps through its links).
std::vector<QWidget *> tabRound(QWidget *window)
{
    std::vector<QWidget *> visited;
    QWidget *first = QApplication::focusWidget();
    // With the focus nowhere or in another window the round is empty, which then fails the
    // comparison with the expected order.
    if (first == nullptr || first->window() != window) {
        return visited;
    }
    visited.push_back(first);
    // The limit ends rounds that never close: a single control that keeps the focus uses up all
    // 400 presses and is listed once, while a cycle that leaves out the first control shows up as
    // repeated names.
    for (int presses = 0; presses < 400; ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        // Coming back to the first control ends the round only after another one was visited;
        // until then the first may simply be using Tab itself. The null check also protects the
        // next key press, which needs a widget to go to.
        if (now == nullptr || now->window() != window
            || (now == first && visited.back() != first)) {
            break;
        }
        if (now != visited.back()) {
            visited.push_back(now);
        }
    }
    return visited;
}

// Every control shown in the window that takes the keyboard by Tab.
std::vector<QWidget *> tabbable(QWidget *window)
{
    std::vector<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // Controls on hidden pages and disabled ones are left out, as Tab skips them. A control
        // with a focus proxy hands the focus on, and a child that is a window of its own has a
        // separate Tab order. The window itself is not among its children, so it can appear in the
        // round but not here.
        if (widget->isVisibleTo(window) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus) && widget->focusProxy() == nullptr
            && widget->window() == window) {
            controls.push_back(widget);
        }
    }
    return controls;
}

struct Look
{
    std::vector<std::string> round;
    std::vector<std::string> unnamed;
    std::vector<std::string> unreached;
    bool hasDefault = false;
    bool closedByEscape = false;
};

// Collects everything about one window in a single visit. The window has to be active before the
// first key press, and Escape comes last because it may close or even delete the window, after
// which none of the controls could be asked.
Look lookAt(QWidget *window)
{
    Look look;
    window->activateWindow();
    QTest::qWaitForWindowActive(window);
    const std::vector<QWidget *> round = tabRound(window);
    for (QWidget *control : round) {
        look.round.push_back(nameOf(control));
        if (spokenName(control).trimmed().isEmpty()) {
            look.unnamed.push_back(nameOf(control));
        }
    }
    for (QWidget *control : tabbable(window)) {
        if (std::find(round.begin(), round.end(), control) == round.end()) {
            look.unreached.push_back(nameOf(control));
        }
    }
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        look.hasDefault = look.hasDefault || (button->isDefault() && button->isVisibleTo(window));
    }
    QWidget *focused
        = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window;
    // A window that deletes itself on closing turns this pointer null, which counts as closed just
    // like one that is merely hidden.
    const QPointer<QWidget> watched(window);
    QTest::keyClick(focused, Qt::Key_Escape);
    QCoreApplication::processEvents();
    look.closedByEscape = !watched || !watched->isVisible();
    return look;
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

class KeyboardUse : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        VirtualConfig config;
        card = std::make_unique<VirtualWaveService>(config);
        EnumerateWaveDevices(*card, settings, state);
    }

    // A modal dialog is looked at while it runs.
    Look lookAtModal(QDialog &dialog, const std::function<void()> &run)
    {
        Look look;
        // Queued before run() because that call blocks until the dialog closes; the timer then
        // fires inside the dialog's own event loop. The captured locals outlive it, since run()
        // has not returned yet.
        QTimer::singleShot(0, &dialog, [&] {
            look = lookAt(&dialog);
            // If Escape did not close the dialog, it is closed here, so run() returns and the test
            // reports a failure instead of hanging.
            if (dialog.isVisible()) {
                dialog.reject();
            }
        });
        run();
        return look;
    }

    // Has to be declared before settings, whose initialiser asks it for a path. Members are
    // destroyed in reverse order, so the folder is also removed after the settings object is gone.
    QTemporaryDir folder;
    SettingsStore settings {folder.filePath(QStringLiteral("Tamrix.conf"))};
    AppState state;
    std::unique_ptr<VirtualWaveService> card;
    QuietHost host;
};

struct Expected
{
    std::string round;
    bool hasDefault;
};

// Lists are compared as joined strings, so a failure shows the names themselves and an empty
// string means that none were found. Escape has to work in every window passed in; only the
// default button is a matter of the caller.
void expectUsable(const char *dialog, const Look &look, const Expected &expected)
{
    SCOPED_TRACE(dialog);
    EXPECT_EQ(joined(look.round), expected.round) << "the Tab order";
    EXPECT_EQ(joined(look.unnamed), "") << "controls a screen reader cannot name";
    EXPECT_EQ(joined(look.unreached), "") << "controls Tab never reaches";
    EXPECT_EQ(look.hasDefault, expected.hasDefault) << "a default button for Enter";
    EXPECT_TRUE(look.closedByEscape) << "Escape closes it";
}

TEST_F(KeyboardUse, TheFileBrowserInEachMode)
{
    using Show = void (fNewFile::*)();
    const std::tuple<const char *, Show, const char *> modes[] = {
        {"New", &fNewFile::ShowNew,
         "Drive1 Dir1 QListView cAllFileTypes cFileDetails cNoOfTracks cSampleRate tFilename "
         "tTitle cCreate cCancel"},
        {"Open", &fNewFile::ShowOpen,
         "Drive1 Dir1 QListView cAllFileTypes cFileDetails tFilename cCreate cCancel"},
        {"Mixdown", &fNewFile::ShowMixdown,
         "Drive1 Dir1 QListView cAllFileTypes cFileDetails tFilename cCreate cCancel"},
    };
    // Each mode gets a dialog of its own, so nothing carries over from the one before. Only New
    // expects the number of tracks, the sample rate and the title in its round. The member pointer
    // is copied into the lambda by name because C++17 does not let a lambda capture a structured
    // binding directly.
    for (const auto &[mode, show, round] : modes) {
        fNewFile dialog(host, settings, folder.path());
        expectUsable(mode, lookAtModal(dialog, [&, show = show] { (dialog.*show)(); }),
                     {round, true});
    }
}

TEST_F(KeyboardUse, TheSettingsDialogsAndTheAboutBox)
{
    {
        fOptions dialog(settings);
        expectUsable("Options", lookAtModal(dialog, [&] { dialog.exec(); }),
                     {"tbsOptions cRecordDelay tUndoBudget cSetDefaultsGeneral cmdOK", true});
    }
    {
        fSoundCard dialog(state, settings, host, card.get(), [] {});
        expectUsable("Sound card", lookAtModal(dialog, [&] { dialog.exec(); }),
                     {"TabStrip1 cWaveInList cWaveOutList Command1 cCalibrate cmdOK", true});
    }
    {
        fBounce dialog(4, 0b0011, 3);
        expectUsable("Bounce", lookAtModal(dialog, [&] { dialog.exec(); }),
                     {"chSource1 chSource2 chSource3 chSource4 cFirstTarget cSecondTarget "
                      "chClearSources cBounce cCancel",
                      true});
    }
    {
        fTempo dialog(settings, Tempo {12000, 4});
        expectUsable("Tempo", lookAtModal(dialog, [&] { dialog.exec(); }),
                     {"cTempoSet tTempo tBeats cClick tClickLevel cCountIn tPreRollSeconds "
                      "tPreRollBars cClose",
                      true});
    }
    {
        // The first panel's round has no cPrev or rtfRights. As unreached controls are reported
        // too, neither may be visible, enabled and open to Tab at this point.
        fAbout dialog;
        expectUsable("About", lookAtModal(dialog, [&] { dialog.exec(); }),
                     {"cNext cmdSysInfo Command1", true});
    }
    {
        // The rights box takes the keyboard once its panel is in front.
        fAbout dialog;
        expectUsable(
            "About, its second panel",
            lookAtModal(dialog,
                        [&] {
                            // Clicked before exec(), so the second panel is already in front when
                            // the round starts and rtfRights comes first.
                            dialog.findChild<QPushButton *>(QStringLiteral("cNext"))->click();
                            dialog.exec();
                        }),
            {"rtfRights cPrev cNext cmdSysInfo Command1", true});
    }
}

// Both close for good (they delete themselves), so they are made on the heap.
TEST_F(KeyboardUse, TheWaveformAndHelpWindows)
{
    // The source callback returns null, so the window has to work from the keyboard without
    // anything to show. Its cache lies in the temporary folder and goes away with it.
    QPointer<fWaveform> waveform
        = new fWaveform([] { return nullptr; }, folder.filePath(QStringLiteral("cache")));
    waveform->show();
    expectUsable("Waveform", lookAt(waveform), {"fWaveform", false});
    // If closing has already deleted the window, the QPointer is null and this does nothing.
    delete waveform;

    QPointer<HelpViewer> help = new HelpViewer;
    help->showDocument(HelpViewer::documentPath());
    help->show();
    // On an 800 by 600 screen (the offscreen one) with room for a title bar.
    EXPECT_LE(help->width(), 800);
    // Measured before lookAt, because the Escape there may leave the pointer null.
    EXPECT_LE(help->height(), 600 - 40);
    expectUsable("Help", lookAt(help), {"browser QPushButton", false});
    delete help;
}

} // namespace
