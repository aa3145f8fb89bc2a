// Bouncing from the window: Ctrl+B and a track column's menu open the bounce dialog with a
// likely choice, the bounce runs like a mixdown, undo takes it back, and a protected recording is
// refused with the reason.

#include "EngineTestSupport.h"
#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "dialogs/fBounce.h"
#include "engine/runs/BounceRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace shelltest {
namespace {

class WindowBounce : public WindowFixture
{
protected:
    // Tracks 1 to 3 play, track 4 does not.
    void openRecording()
    {
        load();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        samples = runtest::randomSamples(4, 50000, 5);
        runtest::RunHost maker;
        OvWaveMultitrack made(maker);
        for (int t = 1; t <= 4; ++t) {
            made.setTrackPlaybackSetting(t, t < 4 ? -1 : 0);
        }
        runtest::writeRecording(path.toStdString(), 22050, samples, &made);
        for (int t = 1; t <= 4; ++t) {
            made.setTrackPlaybackVolume(t, 20 * t);
            made.setTrackPlaybackPan(t, 12 - 8 * t);
        }
        ASSERT_TRUE(made.UpdateWaveFileHeader());
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
        ASSERT_NE(window->CurrentRecording(), nullptr);
        before = readAll(path.toStdString());
    }

    // `act` runs on the bounce dialog once it is shown (looked for at each tick of a timer, as
    // it opens inside whatever the test does); `offered` is the choice it came with.
    void whenTheDialogShows(const std::function<void(fBounce &)> &act)
    {
        auto *timer = new QTimer(window.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, window.get(), [this, act, timer] {
            auto *dialog = qobject_cast<fBounce *>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            dialogShown = true;
            offered = dialog->choice();
            act(*dialog);
        });
        timer->start();
    }

    // To the dialog's own control with the keyboard: on a busy machine the dialog may not be the
    // active window yet when the timer finds it.
    static void pressEnter(fBounce &dialog)
    {
        QWidget *focused = dialog.focusWidget();
        QTest::keyClick(focused != nullptr ? focused : &dialog, Qt::Key_Return);
    }

    // The mixdown of the sources in the mode of the targets, from the recording as loaded.
    std::vector<int16_t> referenceMix(const TrackBounce &b) const
    {
        runtest::MixSettings mix = runtest::MixSettings::of(engine());
        mix.mode = b.stereo() ? 2 : 1;
        for (size_t t = 0; t < mix.enables.size(); ++t) {
            mix.enables[t] = (b.sources >> t & 1) != 0 ? -1 : 0;
        }
        return runtest::referenceMix(samples, mix, 1, samples.frames());
    }

    runtest::Samples onDisk() const
    {
        std::vector<int16_t> all = runtest::rawSamples(path.toStdString());
        all.erase(all.begin(), all.begin() + 1500);
        return {4, all};
    }

    QString status() const { return control<QLabel>(QStringLiteral("lMessage"))->text(); }

    const QString path = file(QStringLiteral("song.ovw"));
    runtest::Samples samples;
    std::vector<uint8_t> before;
    bool dialogShown = false;
    TrackBounce offered;
};

TEST_F(WindowBounce, CtrlBBouncesWhatTheDialogChoosesAndUndoTakesItBack)
{
    openRecording();
    whenTheDialogShows([](fBounce &dialog) {
        dialog.findChild<QComboBox *>(QStringLiteral("cSecondTarget"))->setCurrentIndex(3);
        dialog.findChild<QCheckBox *>(QStringLiteral("chClearSources"))->setChecked(true);
        pressEnter(dialog);
    });

    QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);

    ASSERT_TRUE(dialogShown);
    // The tracks that play into the first that does not.
    EXPECT_EQ(offered.sources, 0b0111);
    EXPECT_EQ(offered.firstTarget, 4);
    EXPECT_EQ(offered.secondTarget, 0);
    EXPECT_EQ(status(), QStringLiteral("Bounce Completed"));
    EXPECT_TRUE(prompter.messages.empty());
    const TrackBounce done {0b0111, 4, 3, true};
    const std::vector<int16_t> mix = referenceMix(done);
    const runtest::Samples after = onDisk();
    ASSERT_EQ(after.frames(), samples.frames());
    for (int64_t f = 1; f <= samples.frames(); ++f) {
        ASSERT_EQ(after.at(f, 1), 0) << f;
        ASSERT_EQ(after.at(f, 2), 0) << f;
        ASSERT_EQ(after.at(f, 4), mix[size_t(2 * (f - 1))]) << f;
        ASSERT_EQ(after.at(f, 3), mix[size_t(2 * (f - 1) + 1)]) << f;
    }
    ASSERT_TRUE(tool("Undo")->isEnabled());
    tool("Undo")->trigger();
    EXPECT_EQ(readAll(path.toStdString()), before);
}

TEST_F(WindowBounce, ATrackColumnsMenuOffersItsTrackAsTheTarget)
{
    openRecording();
    whenTheDialogShows(&WindowBounce::pressEnter);
    QWidget *column = control<QWidget>(QStringLiteral("TrackColumn_2"));
    QTimer::singleShot(0, window.get(), [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Bounce tracks into track 2…")) {
                menu->close();
                action->trigger();
                return;
            }
        }
        menu->close();
    });

    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                            column->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(column, &event);

    ASSERT_TRUE(dialogShown);
    EXPECT_EQ(offered.sources, 0b0101);
    EXPECT_EQ(offered.firstTarget, 2);
    EXPECT_EQ(status(), QStringLiteral("Bounce Completed"));
    const std::vector<int16_t> mix = referenceMix(offered);
    const runtest::Samples after = onDisk();
    for (int64_t f = 1; f <= samples.frames(); ++f) {
        ASSERT_EQ(after.at(f, 2), mix[size_t(f - 1)]) << f;
        ASSERT_EQ(after.at(f, 1), samples.at(f, 1)) << f;
    }
}

TEST_F(WindowBounce, TheMixToolsMenuOffersTheBounce)
{
    openRecording();
    auto *menu = window->findChild<QMenu *>(QStringLiteral("MixMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1], tool("Bounce"));
    EXPECT_TRUE(tool("Bounce")->toolTip().endsWith(QStringLiteral("(Ctrl+B)")));
    whenTheDialogShows([](fBounce &dialog) { dialog.reject(); });

    tool("Bounce")->trigger();

    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(readAll(path.toStdString()), before);
}

TEST_F(WindowBounce, AProtectedRecordingIsRefusedWithTheReasonBeforeAnyChoice)
{
    openRecording();
    click("ProtectTab");
    ASSERT_TRUE(engine().ProtectTab());
    prompter.messages.clear();
    before = readAll(path.toStdString());
    whenTheDialogShows([](fBounce &dialog) { dialog.reject(); });

    QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);

    EXPECT_FALSE(dialogShown);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].toStdString(), protectedBounceText(engine()));
    EXPECT_EQ(readAll(path.toStdString()), before);
}

} // namespace
} // namespace shelltest
