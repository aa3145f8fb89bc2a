// The main window's runs on the virtual sound card: a whole session through the window, the busy
// states and their return, STOP, refusing to close, the countdown, and the choice between
// recording and overdub.

#include "RecordTestSupport.h"
#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/Announcer.h"
#include "controls/ZBarMeter.h"
#include "dialogs/fDelay.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <chrono>
#include <set>

namespace {

using namespace shelltest;
using namespace std::chrono_literals;

constexpr int headerBytes = 3000;

// Runs `each` every few milliseconds until destroyed: it sees the window while a run, which
// keeps the event loop turning, is in progress.
class Watch
{
public:
    explicit Watch(std::function<void()> each)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(each));
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

class RunsTest : public WindowFixture
{
protected:
    RunsTest()
        : card({{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}, {"TAMRIX_VIRTUAL_SPEED", "10"}})
    {
    }

    void load() { WindowFixture::load(card.card.get()); }

    // The samples of a recording as the file holds them now.
    runtest::Samples samples(const QString &path, int tracks) const
    {
        std::vector<int16_t> all = runtest::rawSamples(path.toStdString());
        all.erase(all.begin(), all.begin() + headerBytes / 2);
        return {tracks, all};
    }

    static bool silent(const runtest::Samples &s, int track)
    {
        for (int64_t frame = 1; frame <= s.frames(); ++frame) {
            if (s.at(frame, track) != 0) {
                return false;
            }
        }
        return true;
    }

    // A recording of noise with no track chosen for recording and tracks 1 and 2 for playback.
    QString recording(const QString &name, int tracks, int64_t frames)
    {
        const QString path = file(name);
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        engine.setTrackRecordSetting(1, 0);
        engine.setTrackRecordSetting(2, 0);
        runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(tracks, frames),
                                &engine);
        return path;
    }

    void open(const QString &path)
    {
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
    }

    // Fills in the file browser dialog once it is up, and confirms it.
    void answerFileDialog(const QString &filename)
    {
        auto *poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, filename] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            poll->deleteLater();
            dialog->findChild<QLineEdit *>(QStringLiteral("tFilename"))->setText(filename);
            dialog->findChild<QPushButton *>(QStringLiteral("cCreate"))->click();
        });
        poll->start(10);
    }

    // Presses STOP once `after` (of real time) has passed and a run is under way. On a busy
    // machine the time can pass before the run has even started, and a STOP pressed then would be
    // undone by the run setting its own flag, so the press waits for the run.
    void stopAfter(std::chrono::milliseconds after)
    {
        QTimer::singleShot(after, window.get(), [this] {
            auto *poll = new QTimer(window.get());
            QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
                if (window->runInProgress()) {
                    click("Stopp");
                    poll->stop();
                    poll->deleteLater();
                }
            });
            poll->start(10);
        });
    }

    // While a run goes on, tries to close the window once and notes what the status line said
    // then: the refusal is told there, with a beep, so that the run goes on undisturbed.
    void watchRun()
    {
        QTimer::singleShot(30, window.get(), [this] {
            const int beeps = prompter.beeps;
            window->close();
            refusals.push_back(prompter.beeps == beeps + 1 ? status() : QStringLiteral("no beep"));
        });
    }

    QString status() const { return control<QLabel>(QStringLiteral("lMessage"))->text(); }

    bool busy() const
    {
        return !control(QStringLiteral("Play"))->isEnabled()
            && control(QStringLiteral("Stopp"))->isEnabled()
            && !control<QWidget>(QStringLiteral("MainToolbar"))->isEnabled()
            && !control<QWidget>(QStringLiteral("lHelp"))->isVisible()
            && !control(QStringLiteral("ProtectTab"))->isEnabled() && !tool("Undo")->isEnabled()
            && !tool("Redo")->isEnabled();
    }

    void expectIdleAfterRun()
    {
        EXPECT_TRUE(control(QStringLiteral("Play"))->isEnabled());
        EXPECT_EQ(control(QStringLiteral("Play"))->value(), ZTwoWaySwitch::Off);
        EXPECT_EQ(control(QStringLiteral("Play"))->imageOn(), 2);
        EXPECT_FALSE(control(QStringLiteral("Stopp"))->isEnabled());
        EXPECT_EQ(control(QStringLiteral("Stopp"))->value(), ZTwoWaySwitch::Grayed);
        EXPECT_TRUE(control<QWidget>(QStringLiteral("MainToolbar"))->isEnabled());
        EXPECT_TRUE(control<QWidget>(QStringLiteral("lHelp"))->isVisible());
        EXPECT_FALSE(control<QWidget>(QStringLiteral("Progress"))->isVisible());
        EXPECT_TRUE(engine().Stopped());
        // Levels and peaks go dark together when the run ends.
        for (int t = 1; t <= engine().NoOfTracks(); ++t) {
            EXPECT_EQ(control<ZBarMeter>("ChannelMeter", t)->value(), 0) << "track " << t;
            EXPECT_EQ(control<ZBarMeter>("ChannelMeter", t)->heldBar(), 0) << "track " << t;
        }
    }

    runtest::VirtualCard card;
    std::vector<QString> refusals;
};

TEST_F(RunsTest, ASessionFromNewThroughRecordingPlaybackAndOverdubToMixdown)
{
    settings.save(SettingKeys::Directory, folder.path());
    settings.save(SettingKeys::NoOfTracks, QStringLiteral("4"));
    settings.save(SettingKeys::SampleRate, QStringLiteral("22050"));
    useFileDialog = true;
    load();

    // New, through the file browser.
    answerFileDialog(QStringLiteral("Session"));
    tool("New")->trigger();
    const QString path = file(QStringLiteral("Session.ovw"));
    ASSERT_NE(window->CurrentRecording(), nullptr);
    ASSERT_EQ(QString::fromStdString(engine().RecordingFileName()), path);
    EXPECT_EQ(engine().NoOfTracks(), 4);
    EXPECT_EQ(engine().SampleRate(), 22050);
    EXPECT_EQ(control<QLabel>(QStringLiteral("lTitle"))->text(), QStringLiteral("Session"));

    // Record tracks 1 and 2 (a new recording has them chosen already).
    ASSERT_EQ(control("chRecord", 1)->value(), ZTwoWaySwitch::On);
    ASSERT_EQ(control("chRecord", 2)->value(), ZTwoWaySwitch::On);
    click("RecordSelect");
    EXPECT_EQ(control(QStringLiteral("Play"))->imageOn(), 5);
    bool busyWhileRecording = false;
    {
        Watch watch([&] { busyWhileRecording = busyWhileRecording || busy(); });
        watchRun();
        stopAfter(400ms);
        click("Play");
    }
    EXPECT_TRUE(busyWhileRecording);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(tool("Undo")->isEnabled());
    EXPECT_EQ(tool("Undo")->toolTip(), QStringLiteral("Undo recording of tracks 1–2 (Ctrl+Z)"));
    EXPECT_EQ(refusals.at(0),
              QStringLiteral("Tamrix is still recording. Press STOP before closing Tamrix."));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(status(), QStringLiteral("Recording Stopped"));
    expectIdleAfterRun();
    EXPECT_EQ(control(QStringLiteral("RecordSelect"))->value(), ZTwoWaySwitch::Off);
    const runtest::Samples recorded = samples(path, 4);
    ASSERT_GT(recorded.frames(), 22050);
    EXPECT_FALSE(silent(recorded, 1));
    EXPECT_FALSE(silent(recorded, 2));
    EXPECT_TRUE(silent(recorded, 3));
    EXPECT_TRUE(silent(recorded, 4));

    // Play tracks 1 and 2 to the end.
    click("chRecord", 1);
    click("chRecord", 2);
    click("PlaybackMeters");
    int loudest = 0;
    bool busyWhilePlaying = false;
    {
        Watch watch([&] {
            loudest = std::max(loudest, control<ZBarMeter>("ChannelMeter", 1)->value());
            busyWhilePlaying = busyWhilePlaying || busy();
        });
        watchRun();
        click("Play");
    }
    EXPECT_TRUE(busyWhilePlaying);
    EXPECT_GT(loudest, 0);
    EXPECT_EQ(refusals.at(1),
              QStringLiteral("Tamrix is still playing. Press STOP before closing Tamrix."));
    EXPECT_EQ(status(), QStringLiteral("Playback Completed"));
    expectIdleAfterRun();

    // Overdub track 3 while 1 and 2 play.
    click("chRecord", 3);
    click("RecordSelect");
    {
        watchRun();
        click("Play");
    }
    EXPECT_EQ(
        refusals.at(2),
        QStringLiteral("Tamrix is still recording/playing. Press STOP before closing Tamrix."));
    EXPECT_EQ(status(), QStringLiteral("Editing Stopped"));
    expectIdleAfterRun();
    const runtest::Samples overdubbed = samples(path, 4);
    ASSERT_EQ(overdubbed.frames(), recorded.frames());
    for (int64_t frame = 1; frame <= recorded.frames(); ++frame) {
        ASSERT_EQ(overdubbed.at(frame, 1), recorded.at(frame, 1)) << frame;
        ASSERT_EQ(overdubbed.at(frame, 2), recorded.at(frame, 2)) << frame;
    }
    EXPECT_FALSE(silent(overdubbed, 3));
    EXPECT_TRUE(silent(overdubbed, 4));

    // Mix tracks 1 to 3 down, through the file browser.
    click("chRecord", 3);
    click("chPlayback", 3);
    answerFileDialog(QStringLiteral("mix.pcm"));
    tool("Mixdown")->trigger();
    EXPECT_EQ(status(), QStringLiteral("Mixing Completed"));
    expectIdleAfterRun();
    const auto mix = runtest::rawSamples(file(QStringLiteral("mix.pcm")).toStdString());
    EXPECT_EQ(mix,
              runtest::referenceMix(overdubbed, runtest::MixSettings::of(engine()), 1,
                                    overdubbed.frames()));

    // What the window set is in the header.
    runtest::RunHost reader;
    OvWaveMultitrack header(reader);
    header.setRecordingFileName(path.toStdString());
    ASSERT_TRUE(header.LoadWaveFileHeader());
    for (int track = 1; track <= 4; ++track) {
        EXPECT_EQ(header.TrackRecordSetting(track), 0) << track;
        EXPECT_EQ(header.TrackPlaybackSetting(track) != 0, track <= 3) << track;
    }
}

TEST_F(RunsTest, StopEndsAPlaybackAndTheFadersStayLive)
{
    load();
    open(recording(QStringLiteral("long.ovw"), 2, 22050 * 60));
    bool faderUsable = false;
    {
        Watch watch([&] {
            faderUsable = faderUsable
                || (control<QSlider>("ChannelVolume", 1)->isEnabled()
                    && control("chPlayback", 1)->isEnabled()
                    && !control("chRecord", 1)->isEnabled());
        });
        QTimer::singleShot(100, window.get(),
                           [this] { control<QSlider>("ChannelVolume", 1)->setValue(200); });
        stopAfter(200ms);
        click("Play");
    }
    EXPECT_TRUE(faderUsable);
    EXPECT_TRUE(prompter.messages.empty());
    // The engine words a playback as stopped only after a device failure; STOP ends it early.
    EXPECT_EQ(status(), QStringLiteral("Playback Completed"));
    auto *progress = control<QProgressBar>(QStringLiteral("Progress"));
    EXPECT_LT(progress->value(), progress->maximum() / 2);
    EXPECT_EQ(engine().TrackPlaybackVolume(1), 200);
    expectIdleAfterRun();
    EXPECT_TRUE(control("chRecord", 1)->isEnabled());
}

TEST_F(RunsTest, WithNothingSelectedARunBeepsAndReturnsToIdle)
{
    struct Case
    {
        bool rec;
        const char *status;
    };
    load();
    open(recording(QStringLiteral("n.ovw"), 2, 100));
    click("chPlayback", 1);
    click("chPlayback", 2);
    ASSERT_EQ(engine().TrackPlaybackSetting(1), 0);
    for (const Case c : {Case {false, "No tracks have been selected for playback!"},
                         Case {true, "No tracks have been selected for recording!"}}) {
        if (c.rec) {
            click("RecordSelect");
        }
        click("Play");
        EXPECT_EQ(status(), QLatin1String(c.status));
        expectIdleAfterRun();
        EXPECT_EQ(control(QStringLiteral("RecordSelect"))->value(), ZTwoWaySwitch::Off);
    }
    EXPECT_EQ(prompter.beeps, 2);
}

// With sound in the recording, REC and PLAY overdub only where the devices can record and play
// at once; otherwise they record plainly.
TEST_F(RunsTest, WithoutFullDuplexARecordingIsPlainAndSafeRecordReleasesTheTracks)
{
    state.FullDuplex = false;
    settings.save(SettingKeys::SafeRecord, QStringLiteral("True"));
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("False"));
    const QString path = recording(QStringLiteral("h.ovw"), 2, 22050);
    settings.save(SettingKeys::CurrentWavefile, path);
    load();
    click("chRecord", 1);
    ASSERT_EQ(control(QStringLiteral("SafeRecord"))->value(), ZTwoWaySwitch::On);
    prompter.answers.push_back(MessageResult::Yes); // silence over track 2
    std::set<QString> seen;
    {
        Watch watch([&] { seen.insert(status()); });
        stopAfter(150ms);
        click("RecordSelect");
        click("Play");
    }
    EXPECT_TRUE(seen.count(QStringLiteral("Recording..")));
    EXPECT_FALSE(seen.count(QStringLiteral("Editing..")));
    EXPECT_EQ(status(), QStringLiteral("Recording Stopped"));
    EXPECT_EQ(control("chRecord", 1)->value(), ZTwoWaySwitch::Off);
    runtest::RunHost reader;
    OvWaveMultitrack header(reader);
    header.setRecordingFileName(path.toStdString());
    ASSERT_TRUE(header.LoadWaveFileHeader());
    EXPECT_EQ(header.TrackRecordSetting(1), 0);
}

// Without full duplex a recording with sound is recorded plainly, which puts silence on every
// track not set to record as far as the take goes. Where those tracks hold sound the user is
// asked first: No leaves the file as it was; Yes records, and undo gives the file back.
TEST_F(RunsTest, APlainRecordingAsksBeforeSilencingTheOtherTracks)
{
    struct Case
    {
        const char *name;
        std::set<int> soundTracks;
        bool asks;
    };
    const Case cases[] = {
        {"sound on tracks 1, 3 and 4", {1, 3, 4}, true},
        {"sound only on the tracks set to record", {4, 8}, false},
    };
    runtest::VirtualCard halfDuplex({{"TAMRIX_VIRTUAL_DUPLEX", "half"},
                                     {"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"},
                                     {"TAMRIX_VIRTUAL_SPEED", "10"}});
    state.FullDuplex = state.FullDuplexOK = false;
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("False"));
    settings.save(SettingKeys::SafeRecord, QStringLiteral("False"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        prompter.messages.clear();
        const QString path = file(QStringLiteral("half.ovw"));
        QFile::remove(path);
        QDir(path + QStringLiteral(".undo")).removeRecursively();
        runtest::Samples song = runtest::randomSamples(8, 22050 * 2);
        for (int64_t frame = 1; frame <= song.frames(); ++frame) {
            for (int track = 1; track <= 8; ++track) {
                if (!c.soundTracks.count(track)) {
                    song.data[size_t((frame - 1) * 8 + track - 1)] = 0;
                }
            }
        }
        runtest::RunHost maker;
        OvWaveMultitrack shape(maker);
        shape.setTrackRecordSetting(1, 0);
        shape.setTrackRecordSetting(2, 0);
        runtest::writeRecording(path.toStdString(), 22050, song, &shape);
        settings.save(SettingKeys::CurrentWavefile, path);
        WindowFixture::load(halfDuplex.card.get());
        click("chRecord", 4);
        click("chRecord", 8);
        const std::vector<uint8_t> before = readAll(path.toStdString());

        if (c.asks) {
            stopAfter(300ms); // should the recording start unasked
            click("RecordSelect");
            click("Play"); // answered No
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_EQ(prompter.messages[0],
                      QStringLiteral("This sound card cannot record and play at once, so tracks 4 "
                                     "and 8 will be recorded without playback and, as far as the "
                                     "take goes, the other tracks will be replaced by silence from "
                                     "00:00.00 to 00:02.00. Record anyway?"));
            EXPECT_EQ(status(), QStringLiteral("Recording Cancelled"));
            EXPECT_EQ(readAll(path.toStdString()), before);
            EXPECT_FALSE(tool("Undo")->isEnabled());
            expectIdleAfterRun();
            prompter.answers.push_back(MessageResult::Yes);
        }
        stopAfter(300ms);
        click("RecordSelect");
        click("Play");
        EXPECT_EQ(prompter.messages.size(), c.asks ? 2u : 0u);
        EXPECT_EQ(status(), QStringLiteral("Recording Stopped"));
        const runtest::Samples taken = samples(path, 8);
        EXPECT_FALSE(silent(taken, 4));
        EXPECT_EQ(taken.at(1, 1), 0);

        tool("Undo")->trigger();
        EXPECT_EQ(readAll(path.toStdString()), before);
    }
}

TEST_F(RunsTest, PlayStaysOffAfterARecordingWhenNoOutputWorks)
{
    state.OutputOK = false;
    load();
    open(recording(QStringLiteral("o.ovw"), 2, 0));
    EXPECT_FALSE(control(QStringLiteral("Play"))->isEnabled());
    click("chRecord", 1);
    // PLAY is grayed, so REC alone cannot start anything; a recording started from code still
    // leaves PLAY off afterwards.
    click("RecordSelect");
    control(QStringLiteral("Play"))->setEnabled(true);
    stopAfter(100ms);
    click("Play");
    EXPECT_EQ(status(), QStringLiteral("Recording Stopped"));
    EXPECT_FALSE(control(QStringLiteral("Play"))->isEnabled());
    EXPECT_EQ(control(QStringLiteral("Play"))->value(), ZTwoWaySwitch::Grayed);
}

// The countdown shows every second from the stored delay down to 1, then the run starts.
TEST_F(RunsTest, TheCountdownCountsTheStoredSecondsOrOneWhenNoneIsStored)
{
    struct Case
    {
        const char *stored; // null: absent
        std::vector<QString> shown;
    };
    const Case cases[]
        = {{"2", {QStringLiteral("2"), QStringLiteral("1")}}, {nullptr, {QStringLiteral("1")}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        window.reset();
        settings.save(SettingKeys::DelayedRecording, QStringLiteral("True"));
        if (c.stored) {
            settings.save(SettingKeys::RecordDelay, QLatin1String(c.stored));
        } else {
            QSettings(settings.fileName(), QSettings::IniFormat).remove(QStringLiteral("General"));
        }
        const QString path = recording(QStringLiteral("c.ovw"), 2, 0);
        settings.save(SettingKeys::CurrentWavefile, path);
        load();
        std::vector<QString> shown;
        std::vector<QString> announced;
        bool recordingSeen = false;
        const auto started = std::chrono::steady_clock::now();
        auto elapsed = std::chrono::steady_clock::duration::zero();
        {
            Watch watch([&] {
                if (fDelay *countdown = window->countdownWindow()) {
                    const QString text = countdown->lCounter()->text();
                    if (shown.empty() || shown.back() != text) {
                        shown.push_back(text);
                    }
                    const QString told = countdown->findChild<Announcer *>()->text();
                    if (!told.isEmpty() && (announced.empty() || announced.back() != told)) {
                        announced.push_back(told);
                    }
                } else if (!recordingSeen && status() == QStringLiteral("Recording..")) {
                    recordingSeen = true;
                    elapsed = std::chrono::steady_clock::now() - started;
                    click("Stopp");
                }
            });
            click("chRecord", 1);
            click("RecordSelect");
            click("Play");
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(announced, c.shown) << "each second reaches a screen reader";
        EXPECT_TRUE(recordingSeen);
        EXPECT_GE(elapsed, std::chrono::milliseconds(900 * int(c.shown.size())));
        EXPECT_EQ(window->countdownWindow(), nullptr);
    }
}

// "Start Now" and closing the countdown through its frame start at once; Escape calls the
// recording off.
TEST_F(RunsTest, TheCountdownStartsAtStartNowOrClosingAndEscapeCallsItOff)
{
    struct Case
    {
        const char *name;
        std::function<void(fDelay &)> act;
        bool runs;
        const char *status;
    };
    const Case cases[] = {
        {"Start Now", [](fDelay &d) { d.Command1()->click(); }, true, "Recording Stopped"},
        {"frame", [](fDelay &d) { d.close(); }, true, "Recording Stopped"},
        {"Escape", [](fDelay &d) { QTest::keyClick(&d, Qt::Key_Escape); }, false,
         "Recording Cancelled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        settings.save(SettingKeys::DelayedRecording, QStringLiteral("True"));
        settings.save(SettingKeys::RecordDelay, QStringLiteral("240"));
        const QString path = recording(QStringLiteral("s.ovw"), 2, 0);
        settings.save(SettingKeys::CurrentWavefile, path);
        load();
        bool recordingSeen = false;
        {
            Watch watch([&] {
                if (fDelay *countdown = window->countdownWindow()) {
                    c.act(*countdown);
                } else if (!recordingSeen && status() == QStringLiteral("Recording..")) {
                    recordingSeen = true;
                    click("Stopp");
                }
            });
            click("chRecord", 1);
            click("RecordSelect");
            click("Play");
        }
        EXPECT_EQ(recordingSeen, c.runs);
        EXPECT_EQ(status(), QLatin1String(c.status));
        EXPECT_EQ(window->countdownWindow(), nullptr);
        expectIdleAfterRun();
        if (!c.runs) {
            EXPECT_TRUE(engine().NewFile());
        }
    }
}

TEST_F(RunsTest, ClosingTheWindowDuringTheCountdownEndsWithoutARecording)
{
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("True"));
    settings.save(SettingKeys::RecordDelay, QStringLiteral("240"));
    const QString path = recording(QStringLiteral("q.ovw"), 2, 0);
    settings.save(SettingKeys::CurrentWavefile, path);
    load();
    bool unloaded = false;
    QObject::connect(window.get(), &fMain::unloaded, [&] { unloaded = true; });
    QTimer::singleShot(100, window.get(), [this] { window->close(); });
    click("chRecord", 1);
    click("RecordSelect");
    click("Play");

    EXPECT_TRUE(unloaded);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(engine().NewFile());
}

// A run that ends by itself, at the end of the recording, at the stop position or by failing,
// leaves the window as free to close as one ended by STOP.
TEST_F(RunsTest, AfterARunEndsOnItsOwnTheWindowCloses)
{
    struct Case
    {
        const char *name;
        const char *failingCall; // null: the devices work
        bool rec;
        bool positioned;
    };
    const Case cases[] = {
        {"an overdub to the end", nullptr, true, false},
        {"an overdub to its stop position", nullptr, true, true},
        {"a playback to its stop position", nullptr, false, true},
        {"an overdub whose input fails", "waveInOpen", true, false},
        {"a playback whose output fails", "waveOutOpen", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        runtest::FailingWaveService devices(*card.card);
        if (c.failingCall != nullptr) {
            devices.failCall(c.failingCall, 0, MMSYSERR_ALLOCATED);
        }
        WindowFixture::load(&devices);
        open(recording(QStringLiteral("end.ovw"), 3, 22050));
        if (c.positioned) {
            click("PositioningSwitch");
            control<QScrollBar>(QStringLiteral("PositionStop"))->setValue(500);
        }
        if (c.rec) {
            click("chRecord", 3);
            click("RecordSelect");
        }
        click("Play");
        ASSERT_TRUE(engine().Stopped());
        EXPECT_FALSE(engine().Recording());
        EXPECT_FALSE(engine().Playing());
        EXPECT_FALSE(engine().Rendering());

        bool unloaded = false;
        QObject::connect(window.get(), &fMain::unloaded, [&] { unloaded = true; });
        const int beeps = prompter.beeps;
        window->close();
        EXPECT_TRUE(unloaded);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(prompter.beeps, beeps);
    }
}

// A sound server that goes away in the middle of a run answers every call with "no device driver
// present": the service's own words stay, under a line that says what happened.
TEST_F(RunsTest, ADeviceLostDuringARunIsToldInPlainWords)
{
    struct Case
    {
        const char *name;
        bool rec;
        int64_t frames; // 0: a new recording, so REC and PLAY record plainly
        const char *call;
        const char *lead;
    };
    constexpr int buffers = 4;
    const Case cases[] = {
        {"playback", false, 22050 * 4, "waveOutWrite",
         "The sound device went away during playback (is the sound server still running?)."},
        {"recording", true, 0, "waveInAddBuffer",
         "The sound device went away during recording (is the sound server still running?)."},
        {"overdub", true, 22050 * 4, "waveInAddBuffer",
         "The sound device went away during the overdub (is the sound server still running?)."},
    };
    settings.save(SettingKeys::NoOfBuffers, QString::number(buffers));
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("False"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        prompter.messages.clear();
        runtest::FailingWaveService devices(*card.card);
        settings.save(SettingKeys::CurrentWavefile,
                      recording(QString::fromLatin1(c.name) + QStringLiteral(".ovw"), 3, c.frames));
        WindowFixture::load(&devices);
        if (c.rec) {
            click("chRecord", 3);
            click("RecordSelect");
        }
        // The run's first calls only hand its ring to the device; past those it streams, and
        // from then on the device answers every call as one that went away does.
        int callsAtStart = -1;
        Watch watch([&] {
            if (callsAtStart < 0 && window->runInProgress()) {
                callsAtStart = devices.calls(c.call);
            } else if (callsAtStart >= 0 && devices.calls(c.call) >= callsAtStart + buffers + 2) {
                devices.failCall(c.call, 0, MMSYSERR_NODRIVER);
            }
        });
        click("Play");

        ASSERT_EQ(prompter.messages.size(), 1u);
        const QString told = prompter.messages[0];
        EXPECT_TRUE(told.startsWith(QLatin1String(c.lead) + QStringLiteral("\nError In ")
                                    + QLatin1String(c.call)))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral(", rc=  6, MSG= no device driver present, ")))
            << told.toStdString();
        expectIdleAfterRun();
    }
}

// The refusal to close is told without a box: a modal box would run inside the engine's wait,
// and the run would collect no buffer for as long as the user takes to read it. Here any box
// stays up for three seconds, on a card at its real speed with two seconds of buffering.
TEST_F(RunsTest, RefusingToCloseDoesNotHoldUpTheRun)
{
    runtest::VirtualCard realTime(
        std::map<std::string, std::string> {{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}});
    recordtest::DropoutCounter devices(*realTime.card);
    prompter.onMessage = [](const QString &) {
        QEventLoop reading;
        QTimer::singleShot(3000, &reading, &QEventLoop::quit);
        reading.exec();
    };
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("False"));
    WindowFixture::load(&devices);
    open(recording(QStringLiteral("r.ovw"), 2, 0));
    click("chRecord", 1);
    click("RecordSelect");

    QString refusal;
    auto *poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (!window->runInProgress()) {
            return;
        }
        poll->stop();
        window->close();
        refusal = status();
        QTimer::singleShot(1000, window.get(), [this] { click("Stopp"); });
    });
    poll->start(10);
    click("Play");

    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(prompter.beeps, 1);
    EXPECT_EQ(refusal,
              QStringLiteral("Tamrix is still recording. Press STOP before closing Tamrix."));
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(devices.counted);
    EXPECT_EQ(devices.overruns, 0u);
    EXPECT_EQ(status(), QStringLiteral("Recording Stopped"));
}

// The engine reads the record selection on every buffer of an overdub: the selectors are locked
// from the countdown to the end of the run, while the mix stays in the user's hands.
TEST_F(RunsTest, RecordSelectorsAreLockedThroughAnOverdubAndItsCountdown)
{
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("True"));
    settings.save(SettingKeys::RecordDelay, QStringLiteral("1"));
    settings.save(SettingKeys::SafeRecord, QStringLiteral("False"));
    const QString path = recording(QStringLiteral("lock.ovw"), 3, 22050 * 3);
    settings.save(SettingKeys::CurrentWavefile, path);
    const runtest::Samples before = samples(path, 3);
    load();
    click("chRecord", 3);
    click("RecordSelect");

    const auto locked = [this] {
        bool selectorsLocked = true;
        for (int track = 1; track <= 3; ++track) {
            selectorsLocked = selectorsLocked && !control("chRecord", track)->isEnabled();
        }
        return selectorsLocked && control("chPlayback", 1)->isEnabled()
            && control<QSlider>("ChannelVolume", 1)->isEnabled()
            && control<QSlider>("ChannelPan", 1)->isEnabled();
    };
    std::set<QString> phases;
    bool alwaysLocked = true;
    {
        Watch watch([&] {
            const bool counting = window->countdownWindow() != nullptr;
            if (!counting && !window->runInProgress()) {
                return;
            }
            const QString phase = counting ? QStringLiteral("countdown") : QStringLiteral("run");
            if (phases.insert(phase).second) {
                alwaysLocked = alwaysLocked && locked();
                // A click on each selector, as a user might make.
                click("chRecord", 3);
                click("chRecord", 1);
            }
            alwaysLocked = alwaysLocked && locked();
        });
        click("Play");
    }
    EXPECT_EQ(phases, (std::set<QString> {QStringLiteral("countdown"), QStringLiteral("run")}));
    EXPECT_TRUE(alwaysLocked);
    EXPECT_EQ(status(), QStringLiteral("Editing Stopped"));
    EXPECT_EQ(engine().TrackRecordSetting(1), 0);
    EXPECT_NE(engine().TrackRecordSetting(3), 0);
    EXPECT_TRUE(control("chRecord", 1)->isEnabled());
    const runtest::Samples after = samples(path, 3);
    ASSERT_EQ(after.frames(), before.frames());
    for (int64_t frame = 1; frame <= before.frames(); ++frame) {
        ASSERT_EQ(after.at(frame, 1), before.at(frame, 1)) << frame;
    }
}

// The clock and the progress bar start each run afresh: the countdown of an overdub after a
// playback that reached the end shows neither the old time nor a full bar.
TEST_F(RunsTest, TheClockAndProgressStartAfreshForEachRun)
{
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("True"));
    settings.save(SettingKeys::RecordDelay, QStringLiteral("1"));
    const QString path = recording(QStringLiteral("fresh.ovw"), 3, 22050 * 3);
    settings.save(SettingKeys::CurrentWavefile, path);
    load();
    auto *progress = control<QProgressBar>(QStringLiteral("Progress"));
    auto *clock = control<QLabel>(QStringLiteral("lTimePosition"));

    click("Play");
    ASSERT_EQ(status(), QStringLiteral("Playback Completed"));
    ASSERT_GT(progress->value(), progress->maximum() / 2);
    ASSERT_NE(clock->text(), QStringLiteral("00:00"));

    std::set<std::pair<int, QString>> duringCountdown;
    {
        Watch watch([&] {
            if (window->countdownWindow() != nullptr) {
                duringCountdown.insert({progress->value(), clock->text()});
            }
        });
        click("chRecord", 3);
        click("RecordSelect");
        click("Play");
    }
    EXPECT_EQ(duringCountdown,
              (std::set<std::pair<int, QString>> {{progress->minimum(), QStringLiteral("00:00")}}));
    EXPECT_EQ(status(), QStringLiteral("Editing Stopped"));
}

} // namespace
