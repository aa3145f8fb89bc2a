// The main window's keys: each does what a click on its control does in every window state, and
// nothing where the state has disabled that control. Each row is run twice from the same start,
// once by the key and once by the click, and the two windows must end up alike.

#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/Announcer.h"
#include "controls/StepSwitch.h"
#include "engine/undo/UndoJournal.h"
#include "shell/InstantHelpTexts.h"
#include "shell/SpokenReadings.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <set>
#include <sstream>

namespace {

using namespace shelltest;

// The starting points that outcome() builds for a test. NoRecording leaves the fresh window as it
// is; the others open a small song with positioning switched on. Armed then sets track 2 to record
// and presses REC, Protected clicks ProtectTab, and Playing carries out the command in the middle
// of a run instead of before one.
enum class State { NoRecording, Idle, Armed, Protected, Playing };

const char *stateName(State state)
{
    switch (state) {
    case State::NoRecording:
        return "NoRecording";
    case State::Idle:
        return "Idle";
    case State::Armed:
        return "Armed";
    case State::Protected:
        return "Protected";
    case State::Playing:
        return "Playing";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can still warn when a new state is left out.
    return "?";
}

// Needed ahead of its definition because the two types refer to each other: a row's click takes
// the fixture, and the fixture's parameter holds a row by value.
class KeysFixture;

// One key and the mouse action it must match. The expected effect is not written down anywhere:
// the test derives it by comparing windows, so a new key needs only a new row.
struct KeyRow
{
    const char *name;
    QKeyCombination key;
    // What the user does with the mouse for the same command.
    void (*click)(KeysFixture &);
    // The states in which that control is usable, so the key must change something; in the
    // others it must change nothing.
    std::set<State> acts;
};

// The public methods are the mouse actions for the lambdas in keyRows, which are not members and
// so cannot reach the protected part.
class KeysFixture : public WindowFixture,
                    public ::testing::WithParamInterface<std::tuple<KeyRow, State>>
{
public:
    void clickSwitch(const char *name) { click(name); }
    // A click on the toolbar's button, which a run disables with the whole toolbar.
    void trigger(const char *key)
    {
        auto *toolbar = window->findChild<QToolBar *>();
        // ASSERT_NE leaves only this method, not the test that called it, so the failure is
        // recorded and the comparison still goes on.
        ASSERT_NE(toolbar, nullptr);
        // Disabling a toolbar does not disable its actions, so tool(key)->trigger() would work
        // even during a run. Clicking the button respects the disabled state as a mouse would.
        click(toolbar->widgetForAction(tool(key)));
    }
    ZTwoWaySwitch *transport(const char *name) { return control(QLatin1String(name)); }
    void closeWindow() { window->close(); }
    void moveToStart()
    {
        auto *position = control<QScrollBar>(QStringLiteral("Position"));
        // triggerAction() moves a slider even when it is disabled or hidden, which no mouse could
        // do, so both are checked here first.
        if (position->isEnabled() && position->isVisible()) {
            position->triggerAction(QAbstractSlider::SliderToMinimum);
        }
    }

protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        card = std::make_unique<runtest::VirtualCard>(
            std::map<std::string, std::string> {{"TAMRIX_VIRTUAL_SPEED", "4"}});
    }

    // The window in `state`, then `act`, and how the window looks after it. While playing, `act`
    // is done in the middle of the run and the window is looked at there.
    std::string outcome(State state, const std::function<void()> &act)
    {
        // All three outcomes of a test use the same path, so each one starts by writing the file
        // again and cannot see what the previous command did to it.
        const QString path = file(QStringLiteral("song.ovw"));
        {
            // The inner scope ends this engine before the window opens the same file.
            runtest::RunHost maker;
            OvWaveMultitrack engine(maker);
            // A new recording has tracks 1 and 2 chosen for recording. Clearing both leaves the
            // choice to the Armed state, and track 1 is chosen for playback so that PLAY has
            // something to run.
            engine.setTrackRecordSetting(1, 0);
            engine.setTrackRecordSetting(2, 0);
            engine.setTrackPlaybackSetting(1, -1);
            runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(2, 22050 * 4),
                                    &engine);
        }
        // A new file at the name: the journal of the one before is not its own.
        UndoJournal::discard(path.toStdString());
        // Whatever the previous outcome left behind is reset from here on: load() opens the stored
        // current recording, which would spoil NoRecording, and look() prints the message, beep
        // and window counts, so a leftover would make equal outcomes differ.
        settings.save(SettingKeys::CurrentWavefile, QString());
        prompter.messages.clear();
        prompter.beeps = 0;
        browser.asked.clear();
        windows = CountingWindows();
        // The old window goes before load() builds the next one on the same card.
        window.reset();
        load(card->card.get());
        window->activateWindow();
        // Shortcuts answer only in the active window, so a key sent too early would be lost.
        // EXPECT is used because ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (state != State::NoRecording) {
            browser.results.push_back(ScriptedFileBrowser::chosen(path));
            tool("Open")->trigger();
            click("PositioningSwitch");
            control<QScrollBar>(QStringLiteral("PositionStop"))->setValue(1000);
            // Away from the minimum, so that the jump made by Home shows up in look() as a changed
            // position.
            control<QScrollBar>(QStringLiteral("Position"))->setValue(500);
        }
        if (state == State::Armed) {
            click("chRecord", 2);
            click("RecordSelect");
        }
        if (state == State::Protected) {
            click("ProtectTab");
        }
        if (state != State::Playing) {
            act();
            return look();
        }
        std::string during;
        // The timer has to be set before PLAY is clicked, because that click returns only when the
        // run is over. For the same reason the lambda may capture `during` and `act` by reference.
        // If the run ended before the timer fired, `during` would come back empty.
        QTimer::singleShot(100, window.get(), [&] {
            act();
            during = look();
            // A command such as Space may have ended the run already; otherwise it is stopped here
            // rather than played to the end of the song.
            if (window->runInProgress()) {
                click("Stopp");
            }
        });
        click("Play");
        return during;
    }

    // What a key or click may change, by its name.
    std::string look()
    {
        // Everything goes into one labelled string, so a single comparison covers it and a failure
        // prints which part differs. A change that is not printed here goes unnoticed by the test.
        std::ostringstream out;
        out << "open " << (window->CurrentRecording() != nullptr);
        // The engine is asked only while a recording is open, since Ctrl+W and the NoRecording
        // state leave none.
        if (window->CurrentRecording() != nullptr) {
            out << " playing " << engine().Playing() << " recording " << engine().Recording();
        }
        out << " run " << window->runInProgress() << " visible " << window->isVisible();
        out << " status '" << control<QLabel>(QStringLiteral("lMessage"))->text().toStdString()
            << "'";
        for (const char *name : {"RecordSelect", "Play", "Stopp"}) {
            out << ' ' << name << ' ' << transport(name)->value() << '/'
                << transport(name)->isEnabled();
        }
        out << " position " << control<QScrollBar>(QStringLiteral("Position"))->value();
        out << " asked";
        for (const char *mode : browser.asked) {
            out << ' ' << mode;
        }
        out << " waveforms " << windows.waveforms << " helps " << windows.helps << " options "
            << windows.options << " sound cards " << windows.soundCards;
        out << " messages " << prompter.messages.size() << " beeps " << prompter.beeps;
        return out.str();
    }

    void pressKey(QKeyCombination key)
    {
        // Sent to the focused widget, as a real keyboard would, so a control that swallows the key
        // makes the test fail. The window itself is the target when nothing has the focus.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
    }

    // Shared by the three windows that a test creates one after the other.
    std::unique_ptr<runtest::VirtualCard> card;
};

using enum State;
// Playing is left out because a run disables the whole toolbar. Both sets must stay above keyRows,
// which copies them during initialization in the order of definition.
const std::set<State> withRecording {Idle, Armed, Protected};
const std::set<State> notRunning {NoRecording, Idle, Armed, Protected};

// R and Ctrl+E leave out Protected as well as Playing, because protection disables their controls
// too.
const KeyRow keyRows[] = {
    {"Space",
     QKeyCombination(Qt::Key_Space),
     [](KeysFixture &f) {
         // STOP is enabled only during a run, so one key serves both switches. With no recording
         // open the click lands on a disabled PLAY and changes nothing.
         f.transport("Stopp")->isEnabled() ? f.clickSwitch("Stopp") : f.clickSwitch("Play");
     },
     {Idle, Armed, Protected, Playing}},
    {"R",
     QKeyCombination(Qt::Key_R),
     [](KeysFixture &f) { f.clickSwitch("RecordSelect"); },
     {Idle, Armed}},
    {"Home",
     QKeyCombination(Qt::Key_Home),
     [](KeysFixture &f) { f.moveToStart(); },
     {Idle, Armed, Protected, Playing}},
    {"CtrlN", Qt::CTRL | Qt::Key_N, [](KeysFixture &f) { f.trigger("New"); }, notRunning},
    {"CtrlO", Qt::CTRL | Qt::Key_O, [](KeysFixture &f) { f.trigger("Open"); }, notRunning},
    {"CtrlW", Qt::CTRL | Qt::Key_W, [](KeysFixture &f) { f.trigger("Close"); }, withRecording},
    {"CtrlE", Qt::CTRL | Qt::Key_E, [](KeysFixture &f) { f.trigger("Erase"); }, {Idle, Armed}},
    {"CtrlM", Qt::CTRL | Qt::Key_M, [](KeysFixture &f) { f.trigger("Mixdown"); }, withRecording},
    {"CtrlP", Qt::CTRL | Qt::Key_P, [](KeysFixture &f) { f.trigger("Options"); }, notRunning},
    {"CtrlD", Qt::CTRL | Qt::Key_D, [](KeysFixture &f) { f.trigger("Sound"); }, notRunning},
    {"CtrlG", Qt::CTRL | Qt::Key_G, [](KeysFixture &f) { f.trigger("Waveform"); }, withRecording},
    {"F1", QKeyCombination(Qt::Key_F1), [](KeysFixture &f) { f.trigger("Help"); }, notRunning},
    // Closing is refused while a run goes on, with a message: that is what the close button does.
    {"CtrlQ",
     Qt::CTRL | Qt::Key_Q,
     [](KeysFixture &f) { f.closeWindow(); },
     {NoRecording, Idle, Armed, Protected, Playing}},
};

// Runs once for each pairing of the 13 rows with the 5 states, 65 tests in all.
TEST_P(KeysFixture, DoesWhatItsControlDoes)
{
    const auto &[row, state] = GetParam();
    // The baseline with no command. Without it, a key and a click that both did nothing would
    // agree and pass. For R in Protected all three must be equal; for R in Idle the key must match
    // the click and differ from this.
    const std::string untouched = outcome(state, [] {});
    const std::string byKey = outcome(state, [&] { pressKey(row.key); });
    const std::string byClick = outcome(state, [&] { row.click(*this); });
    EXPECT_EQ(byKey, byClick);
    if (row.acts.contains(state)) {
        EXPECT_NE(byKey, untouched) << "the key did nothing";
    } else {
        EXPECT_EQ(byKey, untouched) << "the key acted where its control is disabled";
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysFixture,
                         ::testing::Combine(::testing::ValuesIn(keyRows),
                                            ::testing::Values(State::NoRecording, State::Idle,
                                                              State::Armed, State::Protected,
                                                              State::Playing)),
                         [](const auto &info) {
                             // Gives names such as CtrlW_Idle. Test names may hold only letters,
                             // digits and underscores, which is why the rows say CtrlW and not
                             // Ctrl+W.
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + stateName(std::get<1>(info.param));
                         });

} // namespace

namespace {

using Described = shelltest::WindowFixture;

// Every control is named for a screen reader, says what its instant help says, and its tool tip
// names its key.
TEST_F(Described, ControlsCarryTheirHelpAndTheirKeys)
{
    load();
    int described = 0;
    for (QWidget *control : window->findChildren<QWidget *>()) {
        // Labels and plain containers are passed over. inherits() compares the class name, so the
        // meter needs no cast to its type.
        const bool isControl = qobject_cast<ZTwoWaySwitch *>(control) != nullptr
            || qobject_cast<StepSwitch *>(control) != nullptr
            || qobject_cast<QAbstractSlider *>(control) != nullptr
            || control->inherits("ZBarMeter");
        if (!isControl) {
            continue;
        }
        const std::string name = control->objectName().toStdString();
        EXPECT_FALSE(control->accessibleName().isEmpty()) << name;
        QString kind = control->objectName();
        // Controls repeated per track share one help text, so the name is cut at the underscore:
        // chRecord_3 would be looked up as chRecord. A name without one gives -1 and is kept
        // whole.
        kind.truncate(kind.indexOf(QLatin1Char('_')) < 0 ? kind.size()
                                                         : kind.indexOf(QLatin1Char('_')));
        const QString help = InstantHelpTexts::forControl(kind);
        EXPECT_EQ(control->accessibleDescription(), help) << name;
        // A control without a help text must have an empty description too, but it does not count.
        described += help.isEmpty() ? 0 : 1;
    }
    // At least 49. The loop alone would pass if it found no controls or if every help text were
    // missing.
    EXPECT_GE(described, 8 * 5 + 9) << "every column's five controls and the window's switches";
    EXPECT_TRUE(control(QStringLiteral("Play"))->toolTip().endsWith(QStringLiteral("(Space)")));
    EXPECT_TRUE(control(QStringLiteral("RecordSelect"))->toolTip().endsWith(QStringLiteral("(R)")));
    EXPECT_TRUE(tool("Close")->toolTip().endsWith(QStringLiteral("(Ctrl+W)")));
    EXPECT_TRUE(tool("Help")->toolTip().endsWith(QStringLiteral("(F1)")));
}

} // namespace

namespace {

// The card outlives the window, which lets go of its input in TearDown.
class Readings : public shelltest::WindowFixture
{
protected:
    // As a member of the derived class it is destroyed before the members of the base, so the
    // window has to release the input earlier, in TearDown.
    runtest::VirtualCard card;
};

// L and T tell a screen reader the input level of the record tracks and the position, on demand
// and again on every press.
TEST_F(Readings, TheReadingKeysSpeakTheInputLevelAndThePosition)
{
    load(card.card.get());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QString path = file(QStringLiteral("song.ovw"));
    {
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        engine.setTrackRecordSetting(1, 0);
        engine.setTrackRecordSetting(2, 0);
        runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(2, 22050),
                                &engine);
    }
    auto *announcer = window->findChild<Announcer *>();
    ASSERT_NE(announcer, nullptr);
    const auto spoken = [&](Qt::Key key) {
        // Replaces the last announcement first, so an old text cannot pass for a new reading and a
        // repeated press has to speak again.
        announcer->announce(QStringLiteral("something else"));
        QTest::keyClick(window.get(), key);
        return announcer->text().toStdString();
    };
    EXPECT_EQ(spoken(Qt::Key_T), "No recording open");
    browser.results.push_back(shelltest::ScriptedFileBrowser::chosen(path));
    tool("Open")->trigger();
    EXPECT_EQ(spoken(Qt::Key_L), "REC is up: no input is measured");
    EXPECT_EQ(spoken(Qt::Key_T), "Position 00:00.00");
    // REC goes down before any track is chosen, to reach the reading for an armed window without
    // record tracks.
    click("RecordSelect");
    EXPECT_EQ(spoken(Qt::Key_L), "No track is set to record");
    click("chRecord", 2);
    // Only the beginning is compared, because the level itself depends on what the input brings at
    // that moment.
    EXPECT_TRUE(QString::fromStdString(spoken(Qt::Key_L))
                    .startsWith(QStringLiteral("Input level, track 2 ")));
    click("PositioningSwitch");
    control<QScrollBar>(QStringLiteral("PositionStop"))->setValue(1000);
    // With positioning on, the reading adds the start and stop. The stop time is taken from the
    // window's own label, so the test does not depend on how the scroll bar's 1000 converts to
    // time.
    EXPECT_EQ(spoken(Qt::Key_T),
              "Position 00:00.00, start 00:00.00, stop "
                  + control<QLabel>(QStringLiteral("lTimeEnd"))->text().toStdString());
}

// One call of SpokenReadings::inputLevels() and the sentence expected from it.
struct LevelCase
{
    const char *name;
    bool armed;
    std::vector<SpokenReadings::TrackLevel> tracks;
    const char *spoken;
};

TEST(SpokenReadings, InputLevelsAreReadPerRecordTrackInDecibels)
{
    // In the first case a level is present but REC is up, and that must win. 16384 against 32767
    // is about half, 20·log10(0.5) ≈ −6 dB; 32767 against 32767 is 0 dB. A level of 0 has no
    // finite decibel value and is read as silent.
    const LevelCase cases[] = {
        {"up", false, {{1, 16384, 32767, false}}, "REC is up: no input is measured"},
        {"none", true, {}, "No track is set to record"},
        {"one",
         true,
         {{3, 16384, 32767, false}},
         "Input level, track 3 \u2212"
         "6 dB"},
        {"two",
         true,
         {{1, 0, 32767, false}, {2, 32767, 32767, true}},
         "Input level, track 1 silent, track 2 0 dB, clipped"},
    };
    for (const LevelCase &c : cases) {
        // Decoded as UTF-8 because the minus sign in the expected text is U+2212, not the ASCII
        // hyphen.
        EXPECT_EQ(SpokenReadings::inputLevels(c.armed, c.tracks), QString::fromUtf8(c.spoken))
            << c.name;
    }
}

} // namespace
