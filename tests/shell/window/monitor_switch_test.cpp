// The input monitor switch of each track column: reached by Tab from the record selector, stepped
// by Space or a click through off, on and automatic, named for a screen reader with its position,
// kept for the recording and found again when it is opened; and the window hears an armed record
// track's input through the output, while nothing runs, as its monitor says.

#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/StepSwitch.h"
#include "wave/virtual/WavFile.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>

#include <filesystem>

namespace {

using namespace shelltest;

constexpr int rate = 22050;

class MonitorSwitch : public WindowFixture
{
protected:
    // Recordings of 8 tracks, none chosen for recording, on a card whose input is a tone and
    // whose output goes to `heard`.
    void SetUp() override
    {
        WindowFixture::SetUp();
        card = std::make_unique<runtest::VirtualCard>(std::map<std::string, std::string> {
            {"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}, {"TAMRIX_VIRTUAL_OUTPUT", heard}});
        for (const QString &path : {first, second}) {
            runtest::RunHost maker;
            OvWaveMultitrack engine(maker);
            engine.setTrackRecordSetting(1, 0);
            engine.setTrackRecordSetting(2, 0);
            runtest::writeRecording(path.toStdString(), rate, runtest::randomSamples(8, 0),
                                    &engine);
        }
        load(card->card.get());
    }

    void open(const QString &path)
    {
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
    }

    StepSwitch *monitor(int track) const { return control<StepSwitch>("chMonitor", track); }
    QString spoken(int track) const
    {
        return QAccessible::queryAccessibleInterface(monitor(track))->text(QAccessible::Name);
    }

    QString first = file(QStringLiteral("first.ovw"));
    QString second = file(QStringLiteral("second.ovw"));
    std::string heard = file(QStringLiteral("heard.wav")).toStdString();
    std::unique_ptr<runtest::VirtualCard> card;
};

TEST_F(MonitorSwitch, StepsByKeyAndClickIsSpokenAndIsKeptForTheRecording)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    open(first);
    ASSERT_NE(window->CurrentRecording(), nullptr);
    EXPECT_EQ(spoken(3), QStringLiteral("Monitor, track 3: off"));

    control("chRecord", 3)->setFocus();
    QTest::keyClick(control("chRecord", 3), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), monitor(3)) << "Tab from the record selector";
    QTest::keyClick(monitor(3), Qt::Key_Space);
    EXPECT_EQ(engine().TrackMonitorSetting(3), OvWaveMultitrack::TrackMonitorOn);
    EXPECT_EQ(spoken(3), QStringLiteral("Monitor, track 3: on"));
    click(monitor(3));
    EXPECT_EQ(engine().TrackMonitorSetting(3), OvWaveMultitrack::TrackMonitorAutomatic);
    EXPECT_EQ(spoken(3), QStringLiteral("Monitor, track 3: automatic"));
    click(monitor(5));
    EXPECT_EQ(engine().TrackMonitorSetting(5), OvWaveMultitrack::TrackMonitorOn);

    // Another recording has its own; the first has its own again when it is opened again.
    open(second);
    for (int track = 1; track <= 8; ++track) {
        EXPECT_EQ(monitor(track)->value(), 0) << "track " << track;
        EXPECT_EQ(engine().TrackMonitorSetting(track), 0) << "track " << track;
    }
    open(first);
    EXPECT_EQ(monitor(3)->value(), OvWaveMultitrack::TrackMonitorAutomatic);
    EXPECT_EQ(engine().TrackMonitorSetting(3), OvWaveMultitrack::TrackMonitorAutomatic);
    EXPECT_EQ(engine().TrackMonitorSetting(5), OvWaveMultitrack::TrackMonitorOn);
    EXPECT_EQ(spoken(3), QStringLiteral("Monitor, track 3: automatic"));

    // Without a recording the switches are off and cannot be used.
    tool("Close")->trigger();
    EXPECT_EQ(monitor(3)->value(), 0);
    EXPECT_FALSE(monitor(3)->isEnabled());
    EXPECT_TRUE(prompter.messages.empty());
}

// What the output held once the window let it go, or nothing when it never opened.
std::vector<int16_t> heardSamples(const std::string &path)
{
    std::string error;
    const auto sound = std::filesystem::exists(path) ? readWav(path, error) : std::nullopt;
    return sound ? sound->samples : std::vector<int16_t> {};
}

bool loud(const std::vector<int16_t> &samples)
{
    return std::any_of(samples.begin(), samples.end(), [](int16_t s) { return std::abs(s) > 100; });
}

// REC armed over a record track: heard with the monitor on automatic, and not with it off; an
// "on" monitor is heard with REC up too. The take's device is free once PLAY starts it.
TEST_F(MonitorSwitch, AnArmedTrackIsHeardWhileNothingRunsAsItsMonitorSays)
{
    open(first);
    click("chRecord", 3);
    click("RecordSelect");
    QTest::qWait(300);
    click("RecordSelect");
    EXPECT_FALSE(loud(heardSamples(heard))) << "heard with the monitor off";

    click(monitor(3)); // on, heard for a moment
    click(monitor(3)); // automatic
    std::filesystem::remove(heard);
    QTest::qWait(100);
    EXPECT_FALSE(std::filesystem::exists(heard)) << "automatic is heard only while REC is armed";
    click("RecordSelect");
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(heard); }, 5000));
    QTest::qWait(300);
    click("RecordSelect");
    EXPECT_TRUE(loud(heardSamples(heard))) << "not heard while armed";
    std::filesystem::remove(heard);

    click(monitor(3));
    click(monitor(3)); // on: heard with REC up
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(heard); }, 5000));
    QTest::qWait(300);
    click(monitor(3)); // automatic again, REC up: let go
    EXPECT_TRUE(loud(heardSamples(heard))) << "an \"on\" monitor is not heard with REC up";
    EXPECT_TRUE(prompter.messages.empty());
}

// A recording whose record track's monitor was left on is heard as soon as the window opens it
// again at its next start, before anything is touched.
TEST_F(MonitorSwitch, AMonitorLeftOnIsHeardWhenTheWindowStartsAgain)
{
    open(first);
    click("chRecord", 3);
    click(monitor(3)); // on
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(heard); }, 5000));
    window.reset();
    std::filesystem::remove(heard);

    load(card->card.get());
    ASSERT_NE(window->CurrentRecording(), nullptr) << "the last recording is not open again";
    EXPECT_EQ(monitor(3)->value(), OvWaveMultitrack::TrackMonitorOn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(heard); }, 5000))
        << "not heard after the start";
    QTest::qWait(300);
    window.reset();
    EXPECT_TRUE(loud(heardSamples(heard)));
}

} // namespace
