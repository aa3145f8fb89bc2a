// The main window without runs: its states with and without a recording, the file commands, the
// track strip's rules, positioning, protection, the switches, titles and instant help.

#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "controls/ZBarMeter.h"
#include "shell/ShellLook.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>

#include <functional>
#include <map>

namespace {

using namespace shelltest;

// The value the tests write to switch a track setting on. Settings are read back only as zero or
// non-zero, so nothing here depends on this exact number.
constexpr int32_t yes = -1;

// Settings and shared state given before load() are what the window starts from, so a test that
// needs them writes them first. Changes are then checked in three places: the controls, the
// settings store and, through reread(), the file on disk.
class MainWindowTest : public WindowFixture
{
protected:
    // A recording of `tracks` tracks holding `frames` frames of noise; `adjust` sets the engine's
    // values before the file is written.
    QString recording(const QString &name, int tracks, int64_t frames = 0,
                      const std::function<void(OvWaveMultitrack &)> &adjust = {}, int rate = 22050)
    {
        // Locals are destroyed in reverse order, so the engine goes before the host it was built
        // on. Swapping the two declarations would leave the engine with a host that has gone.
        const QString path = file(name);
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        // A new engine object chooses tracks 1 and 2 for recording; these tests choose their own.
        engine.setNoOfTracks(tracks);
        // All eight settings are cleared, whatever the number of tracks, so a recording starts
        // with no track chosen unless adjust chooses one.
        for (int track = 1; track <= 8; ++track) {
            engine.setTrackRecordSetting(track, 0);
        }
        // This runs after the clearing, or a choice such as setTrackRecordSetting(3, yes) would be
        // lost. The default is an empty function, and calling that would throw, hence the test.
        if (adjust) {
            adjust(engine);
        }
        runtest::writeRecording(path.toStdString(), rate, runtest::randomSamples(tracks, frames),
                                &engine);
        return path;
    }

    // The header as it is on disk now.
    std::unique_ptr<OvWaveMultitrack> reread(const QString &path)
    {
        // A new engine for each call means the values come from the file and not from the window's
        // own engine. A change that reached only memory therefore fails the test that rereads it.
        auto engine = std::make_unique<OvWaveMultitrack>(readerHost);
        engine->setRecordingFileName(path.toStdString());
        // A fatal ASSERT can only be used in a function returning void, so a bad header is
        // reported here and the engine is returned all the same.
        EXPECT_TRUE(engine->LoadWaveFileHeader());
        return engine;
    }

    // Opens a recording as a user would, through the toolbar. The answer has to be queued before
    // the trigger, because the command asks the browser while it runs; with nothing queued the
    // dialog counts as cancelled.
    void open(const QString &path)
    {
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
    }

    // Collects the enabled state of the nine tools in one map, so that a single comparison with a
    // table below covers them all. The keys must match the tables exactly: one missing on either
    // side makes the maps unequal.
    std::map<std::string, bool> toolStates() const
    {
        std::map<std::string, bool> states;
        for (const char *key :
             {"New", "Open", "Close", "Erase", "Mixdown", "Waveform", "Options", "Sound", "Help"}) {
            states[key] = tool(key)->isEnabled();
        }
        return states;
    }

    // The fallback text tells a key that was never written from one stored as an empty string.
    // Close stores an empty path, while a New that fails leaves the key absent.
    QString stored(SettingKey key) const { return settings.get(key, QStringLiteral("<absent>")); }
    QLabel *label(const char *name) const { return control<QLabel>(QLatin1String(name)); }

    // Shared by the engines that reread() returns. As a member of the fixture it outlives them,
    // since the tests hold them in local variables.
    runtest::RunHost readerHost;
};

// The two tables differ in Close, Erase, Mixdown and Waveform, which need an open recording. A
// protected recording matches neither, because its Erase is disabled.
const std::map<std::string, bool> toolsWithoutRecording {
    {"New", true},       {"Open", true},    {"Close", false}, {"Erase", false}, {"Mixdown", false},
    {"Waveform", false}, {"Options", true}, {"Sound", true},  {"Help", true}};
const std::map<std::string, bool> toolsWithRecording {
    {"New", true},      {"Open", true},    {"Close", true}, {"Erase", true}, {"Mixdown", true},
    {"Waveform", true}, {"Options", true}, {"Sound", true}, {"Help", true}};

TEST_F(MainWindowTest, WithoutARecordingEverythingButTheFileCommandsIsInert)
{
    // Stored as on before the window loads, so that the check near the end can tell switches that
    // show the store from switches that merely start off.
    for (SettingKey key :
         {SettingKeys::DelayedRecording, SettingKeys::SafeRecord, SettingKeys::PlaybackMeters}) {
        settings.save(key, QStringLiteral("True"));
    }
    load();

    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Tamrix - MultiTrack Digital Sound Recorder Version 1.1.103"));
    EXPECT_EQ(window->size(), QSize(640, 480));
    EXPECT_EQ(window->CurrentRecording(), nullptr);
    EXPECT_EQ(label("lTitle")->text(), QStringLiteral("empty"));
    EXPECT_EQ(label("lTitle")->palette().color(QPalette::WindowText), ShellLook::emptyTitleText);
    EXPECT_EQ(label("lMessage")->text(), QStringLiteral("Idle"));
    // The value and the enabled state are separate properties of a switch, so both are checked: a
    // switch could look grayed and still take clicks.
    for (const char *key : {"Play", "RecordSelect", "Stopp", "ProtectTab", "PositioningSwitch"}) {
        EXPECT_EQ(control(QLatin1String(key))->value(), ZTwoWaySwitch::Grayed) << key;
        EXPECT_FALSE(control(QLatin1String(key))->isEnabled()) << key;
    }
    EXPECT_EQ(toolStates(), toolsWithoutRecording);
    EXPECT_FALSE(control<QScrollBar>(QStringLiteral("Position"))->isVisible());
    for (int track = 1; track <= 8; ++track) {
        // With no recording the record selectors show Off. Grayed is kept for columns beyond the
        // track count of an open recording, as the next test shows.
        EXPECT_EQ(control("chRecord", track)->value(), ZTwoWaySwitch::Off);
        EXPECT_FALSE(control("chPlayback", track)->isEnabled());
        EXPECT_FALSE(control<QSlider>("ChannelVolume", track)->isEnabled());
        EXPECT_FALSE(control<QLabel>("lChannelNo", track)->isEnabled());
    }
    // The switches are the window's: they show what is stored with no recording open too.
    for (const char *name : {"DelayedRecording", "SafeRecord", "PlaybackMeters"}) {
        EXPECT_EQ(control(QLatin1String(name))->value(), ZTwoWaySwitch::On) << name;
    }
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(MainWindowTest, OpeningARecordingLoadsTheStripTheSwitchesAndTheToolbar)
{
    // Four tracks out of eight give both live and grayed columns. The values on track 2 and the
    // record choice on track 3 are set apart from their neighbours, so that a column reading the
    // wrong track would show. Only the playback mode is made mono, which leaves the two channel
    // switches in opposite positions.
    const QString path = recording(QStringLiteral("MyFirstSong.ovw"), 4, 100, [](auto &e) {
        e.setTrackPlaybackVolume(2, 100);
        e.setTrackPlaybackPan(2, -10);
        e.setTrackPlaybackSetting(2, yes);
        e.setTrackRecordSetting(3, yes);
        e.setPlaybackMode(1);
        e.setTitle("   ");
    });
    load();
    open(path);

    ASSERT_NE(window->CurrentRecording(), nullptr);
    EXPECT_EQ(stored(SettingKeys::CurrentWavefile), path);
    EXPECT_EQ(control<QSlider>("ChannelVolume", 2)->value(), 100);
    EXPECT_EQ(control<QSlider>("ChannelPan", 2)->value(), -10);
    EXPECT_EQ(control("chPlayback", 2)->value(), ZTwoWaySwitch::On);
    EXPECT_EQ(control("chRecord", 3)->value(), ZTwoWaySwitch::On);
    EXPECT_EQ(control("chRecord", 1)->value(), ZTwoWaySwitch::Off);
    for (int track = 1; track <= 4; ++track) {
        EXPECT_TRUE(control("chRecord", track)->isEnabled()) << track;
        EXPECT_TRUE(control<QLabel>("lChannelNoTop", track)->isEnabled()) << track;
    }
    // Columns beyond the recording's four tracks turn Grayed, which is a third value beside On and
    // Off, and their faders are disabled.
    for (int track = 5; track <= 8; ++track) {
        EXPECT_EQ(control("chRecord", track)->value(), ZTwoWaySwitch::Grayed) << track;
        EXPECT_EQ(control("chPlayback", track)->value(), ZTwoWaySwitch::Grayed) << track;
        EXPECT_FALSE(control<QSlider>("ChannelVolume", track)->isEnabled()) << track;
    }
    EXPECT_EQ(toolStates(), toolsWithRecording);
    EXPECT_EQ(control("RecordSelect")->value(), ZTwoWaySwitch::Off);
    EXPECT_TRUE(control("RecordSelect")->isEnabled());
    EXPECT_EQ(control("Play")->value(), ZTwoWaySwitch::Off);
    EXPECT_TRUE(control("Play")->isEnabled());
    EXPECT_EQ(control("Stopp")->value(), ZTwoWaySwitch::Grayed);
    EXPECT_EQ(control("PlaybackChannels")->value(), ZTwoWaySwitch::Off); // mono
    EXPECT_EQ(control("RecordChannels")->value(), ZTwoWaySwitch::On);
    EXPECT_EQ(control("ProtectTab")->value(), ZTwoWaySwitch::On); // recordable
    EXPECT_EQ(control("PositioningSwitch")->value(), ZTwoWaySwitch::Off);
    EXPECT_TRUE(control<QScrollBar>(QStringLiteral("Position"))->isVisible());
    // The scrollbar appears with the recording but stays disabled until the positioning switch is
    // turned on.
    EXPECT_FALSE(control<QScrollBar>(QStringLiteral("Position"))->isEnabled());
    // A blank title gives way to the title made from the file name.
    EXPECT_EQ(label("lTitle")->text(), QStringLiteral("My First Song"));
    EXPECT_EQ(label("lTitle")->palette().color(QPalette::WindowText), ShellLook::titleText);
    EXPECT_TRUE(window->RecordAllowed());
}

TEST_F(MainWindowTest, LoadReopensTheLastRecordingWithTheStoredSwitches)
{
    const QString path = recording(QStringLiteral("last.ovw"), 2, 10);
    // The blanks around the stored path must be dropped when it is read: the engine's file name is
    // compared below with the bare path.
    settings.save(SettingKeys::CurrentWavefile, QStringLiteral("  ") + path + QStringLiteral(" "));
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("True"));
    settings.save(SettingKeys::SafeRecord, QStringLiteral("False"));
    // Written in lower case on purpose: the switch must come on for this spelling as well as for
    // True.
    settings.save(SettingKeys::PlaybackMeters, QStringLiteral("true"));
    settings.save({"Current", "FastMeters"}, QStringLiteral("True"));
    load();

    ASSERT_NE(window->CurrentRecording(), nullptr);
    EXPECT_EQ(QString::fromStdString(engine().RecordingFileName()), path);
    EXPECT_EQ(control("DelayedRecording")->value(), ZTwoWaySwitch::On);
    EXPECT_EQ(control("SafeRecord")->value(), ZTwoWaySwitch::Off);
    EXPECT_EQ(control("PlaybackMeters")->value(), ZTwoWaySwitch::On);
    EXPECT_EQ(control("FastMeters")->value(), ZTwoWaySwitch::On);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(MainWindowTest, AStoredRecordingThatHasGoneIsMadeAnewEmpty)
{
    // Nothing in the test writes to this path, so the file found after load() was made by the
    // window.
    const QString path = file(QStringLiteral("gone.ovw"));
    settings.save(SettingKeys::CurrentWavefile, path);
    load();

    ASSERT_NE(window->CurrentRecording(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(engine().NewFile());
    // No dialog was asked for a track count here, and the new recording gets all eight tracks.
    // That is also why column 8 is enabled below.
    EXPECT_EQ(reread(path)->NoOfTracks(), 8);
    // No author was ever given: the one the options dialog offers.
    EXPECT_EQ(reread(path)->Author(), "U.N.Known");
    EXPECT_TRUE(control("chRecord", 8)->isEnabled());
}

TEST_F(MainWindowTest, AStoredRecordingThatCannotBeMadeIsReportedAndNotOpened)
{
    // The folder in this path does not exist, so the recording can be neither opened nor made
    // anew. One message naming the path is expected, and the window stays as it is with no
    // recording.
    const QString path = file(QStringLiteral("no-such-folder/gone.ovw"));
    settings.save(SettingKeys::CurrentWavefile, path);
    load();

    EXPECT_EQ(window->CurrentRecording(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].contains(path));
    EXPECT_EQ(label("lTitle")->text(), QStringLiteral("empty"));
}

TEST_F(MainWindowTest, AFileThatIsNoRecordingGivesTheOpenErrorAndKeepsTheStoredPath)
{
    const QString damaged = file(QStringLiteral("notes.ovw"));
    QFile text(damaged);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Enough bytes for the file not to be empty, with the wrong ones at the start, so the refusal
    // is about the signature. The close that follows puts them on disk before the window reads the
    // file.
    text.write(QByteArray(4000, 'x'));
    text.close();
    // This path lies in a missing folder, so load() fails on it and leaves the window empty with
    // the path still stored. That gives the failed open below a stored value that it must not
    // replace.
    const QString previous = file(QStringLiteral("none/previous.ovw"));
    settings.save(SettingKeys::CurrentWavefile, previous);
    load();
    ASSERT_EQ(window->CurrentRecording(), nullptr);
    // The failure during load() has left its own message. It is removed so that the count and
    // index below refer to the open error alone.
    prompter.messages.clear();

    open(damaged);

    EXPECT_EQ(window->CurrentRecording(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0],
              QStringLiteral("Error reading ovwavefile (") + damaged
                  + QStringLiteral(
                      ") for one of the following reasons :-\n\n1/. This file is not a ovwavefile "
                      "(.ovw).\n2/. The file has somehow been corrupted.\n3/. The file was "
                      "produced by a more powerful version of Tamrix (e.g. Tamrix PRO) which "
                      "supports more tracks and higher sampling rates.\n\nWhat was found: it is "
                      "not a recording file (its first bytes are not the recording signature)."));
    EXPECT_EQ(stored(SettingKeys::CurrentWavefile), previous);
    EXPECT_EQ(toolStates(), toolsWithoutRecording);
}

TEST_F(MainWindowTest, NewMakesTheRecordingTheBrowserDescribes)
{
    settings.save(SettingKeys::Author, QStringLiteral("Jo Player"));
    load();
    // The result is filled in before it is queued. Three tracks at 11025 differ from the eight
    // tracks of a recording made anew and from the 22050 of the helper, so the header shows that
    // the browser's values were used.
    FileBrowserResult result = ScriptedFileBrowser::chosen(file(QStringLiteral("MySong.ovw")));
    result.Title = QStringLiteral("my song");
    result.NoOfTracks = 3;
    result.SampleRate = 11025;
    browser.results.push_back(result);

    tool("New")->trigger();

    const QString path = file(QStringLiteral("MySong.ovw"));
    ASSERT_TRUE(QFileInfo::exists(path));
    const auto header = reread(path);
    EXPECT_EQ(header->NoOfTracks(), 3);
    EXPECT_EQ(header->SampleRate(), 11025);
    EXPECT_EQ(header->Title(), "my song");
    EXPECT_EQ(header->Author(), "Jo Player");
    // The browser result sets no modes, and a new recording has both at 2. The switch tests below
    // see the value 1 when the channels are set to mono.
    EXPECT_EQ(header->PlaybackMode(), 2);
    EXPECT_EQ(header->RecordMode(), 2);
    EXPECT_EQ(stored(SettingKeys::CurrentWavefile), path);
    EXPECT_EQ(label("lTitle")->text(), QStringLiteral("my song"));
    EXPECT_EQ(control("chRecord", 4)->value(), ZTwoWaySwitch::Grayed);
    EXPECT_TRUE(QFileInfo(state.RecordingsDirectory).isDir());
}

TEST_F(MainWindowTest, NewThatCannotWriteItsFileLeavesNothingOpen)
{
    load();
    // The folder is missing, so the file cannot be created. The path may be stored only once the
    // file exists, hence the absent key checked at the end.
    browser.results.push_back(ScriptedFileBrowser::chosen(file(QStringLiteral("none/x.ovw"))));

    tool("New")->trigger();

    EXPECT_EQ(window->CurrentRecording(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Cannot create the recording")));
    EXPECT_EQ(stored(SettingKeys::CurrentWavefile), QStringLiteral("<absent>"));
}

// Ctrl+N and Ctrl+O do what New and Open do with a recording open: a cancelled dialog leaves it
// open; a file chosen closes it and opens or makes the other.
TEST_F(MainWindowTest, CtrlNAndCtrlOWithARecordingOpenReplaceItOnceAFileIsChosen)
{
    // The two recordings have different track counts, so the engine shows which one is loaded
    // apart from its file name.
    const QString first = recording(QStringLiteral("first.ovw"), 2, 100);
    const QString second = recording(QStringLiteral("second.ovw"), 3, 100);
    settings.save(SettingKeys::CurrentWavefile, first);
    load();
    // Qt matches shortcuts against the active window, so keys sent before activation would do
    // nothing. The wait is an ASSERT because the rest of the test has no meaning without it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto press
        = [this](Qt::Key key) { QTest::keyClick(window.get(), key, Qt::ControlModifier); };
    const auto openName = [this] { return QString::fromStdString(engine().RecordingFileName()); };

    // No result is queued for these two, so both dialogs are cancelled. The recording must not be
    // closed before a file is chosen: its name is unchanged and the count of closed waveform
    // windows is still zero.
    press(Qt::Key_O); // cancelled
    press(Qt::Key_N); // cancelled
    EXPECT_EQ(browser.asked, (std::vector<const char *> {"open", "new"}));
    EXPECT_EQ(openName(), first);
    EXPECT_EQ(windows.waveformsClosed, 0);

    browser.results.push_back(ScriptedFileBrowser::chosen(second));
    press(Qt::Key_O);
    EXPECT_EQ(openName(), second);
    EXPECT_EQ(engine().NoOfTracks(), 3);
    EXPECT_EQ(stored(SettingKeys::CurrentWavefile), second);
    // One closing in all: the two cancelled dialogs added none, and replacing the first recording
    // added one.
    EXPECT_EQ(windows.waveformsClosed, 1);

    const QString third = file(QStringLiteral("third.ovw"));
    browser.results.push_back(ScriptedFileBrowser::chosen(third));
    press(Qt::Key_N);
    EXPECT_EQ(openName(), third);
    EXPECT_TRUE(engine().NewFile());
    EXPECT_EQ(stored(SettingKeys::CurrentWavefile), third);
    EXPECT_EQ(toolStates(), toolsWithRecording);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(MainWindowTest, CancelledCommandsAndClose)
{
    const QString path = recording(QStringLiteral("a.ovw"), 2);
    load();
    tool("New")->trigger(); // cancelled
    tool("Open")->trigger(); // cancelled
    EXPECT_EQ(window->CurrentRecording(), nullptr);
    EXPECT_EQ(browser.asked, (std::vector<const char *> {"new", "open"}));

    open(path);
    tool("Mixdown")->trigger(); // cancelled: nothing changes
    EXPECT_NE(window->CurrentRecording(), nullptr);
    EXPECT_EQ(toolStates(), toolsWithRecording);

    tool("Close")->trigger();
    EXPECT_EQ(window->CurrentRecording(), nullptr);
    // Closing stores an empty path, where a key that was never written would read as absent. The
    // earlier recording is therefore no longer named in the store.
    EXPECT_EQ(stored(SettingKeys::CurrentWavefile), QString());
    EXPECT_GE(windows.waveformsClosed, 1);
    EXPECT_EQ(label("lMessage")->text(), QStringLiteral("Idle"));
}

TEST_F(MainWindowTest, TheSecondaryWindowsAreLeftToTheirCommands)
{
    load();
    open(recording(QStringLiteral("a.ovw"), 2));
    // Only the waveform command leaves a count to check. For the others it is enough that they run
    // and that the recording is still open afterwards.
    tool("Waveform")->trigger();
    tool("Options")->trigger();
    tool("Sound")->trigger();
    tool("Help")->trigger();
    EXPECT_EQ(windows.waveforms, 1);
    EXPECT_NE(window->CurrentRecording(), nullptr);
}

TEST_F(MainWindowTest, AMixdownIsNeverWrittenOverTheRecordingItself)
{
    const QString path = recording(QStringLiteral("keep.ovw"), 2, 1000);
    // The samples are read before the window touches the file and compared at the end, so a
    // mixdown that wrote anything over them before refusing would be caught.
    const auto before = runtest::rawSamples(path.toStdString());
    load();
    open(path);
    browser.results.push_back(ScriptedFileBrowser::chosen(path));

    tool("Mixdown")->trigger();

    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("over the open recording")));
    EXPECT_EQ(runtest::rawSamples(path.toStdString()), before);
}

TEST_F(MainWindowTest, EraseAsksFirstAndThenEmptiesTheRecording)
{
    const QString path = recording(QStringLiteral("e.ovw"), 2, 1000,
                                   [](auto &e) { e.setTrackPlaybackVolume(1, 40); });
    load();
    open(path);
    const auto sizeBefore = QFileInfo(path).size();

    // The refusal is tried first. An unchanged file size shows that nothing was removed before the
    // question was answered.
    prompter.answers = {MessageResult::No};
    tool("Erase")->trigger();
    EXPECT_EQ(QFileInfo(path).size(), sizeBefore);
    EXPECT_NE(label("lMessage")->text(), QStringLiteral("Current file erased"));

    // The file was made with volume 40. Moving the fader to 10 before the erase shows that erasing
    // empties the sound but keeps the current mix settings: the header and the fader must both say
    // 10 afterwards.
    control<QSlider>("ChannelVolume", 1)->setValue(10);
    prompter.answers = {MessageResult::Yes};
    tool("Erase")->trigger();
    EXPECT_EQ(prompter.messages.back(),
              QStringLiteral(
                  "This action will erase the entire recording (if any). Continue and erase?"));
    EXPECT_TRUE(engine().NewFile());
    EXPECT_EQ(label("lMessage")->text(), QStringLiteral("Current file erased"));
    EXPECT_EQ(reread(path)->TrackPlaybackVolume(1), 10);
    EXPECT_EQ(control<QSlider>("ChannelVolume", 1)->value(), 10);
}

TEST_F(MainWindowTest, AtMostTwoTracksRecordAndGrayedColumnsDoNotCount)
{
    const QString eight = recording(QStringLiteral("eight.ovw"), 8);
    load();
    open(eight);
    // Tracks 3 and 6 fill the limit of two, so the click on track 1 is refused with a beep and a
    // message, and its selector falls back to Off.
    click("chRecord", 3);
    click("chRecord", 6);
    click("chRecord", 1);

    EXPECT_EQ(prompter.beeps, 1);
    EXPECT_EQ(label("lMessage")->text(),
              QStringLiteral("No more than two tracks can be set to record at a time"));
    EXPECT_EQ(control("chRecord", 1)->value(), ZTwoWaySwitch::Off);
    const auto header = reread(eight);
    for (int track = 1; track <= 8; ++track) {
        // Each header setting is compared with whether the track is 3 or 6, so the refused track 1
        // must not have reached the file either.
        EXPECT_EQ(header->TrackRecordSetting(track) != 0, track == 3 || track == 6) << track;
    }

    tool("Close")->trigger();
    // With four tracks, columns 5 to 8 are Grayed. Were those four values counted as chosen, the
    // limit would be passed already and the clicks on tracks 1 and 2 would beep. The beep count
    // stays at 1, left from the first half.
    open(recording(QStringLiteral("four.ovw"), 4));
    click("chRecord", 1);
    click("chRecord", 2);
    click("chRecord", 5); // grayed and disabled
    EXPECT_EQ(prompter.beeps, 1);
    EXPECT_EQ(control("chRecord", 5)->value(), ZTwoWaySwitch::Grayed);
    EXPECT_EQ(engine().firstRecordTrack(), 1);
    EXPECT_EQ(engine().secondRecordTrack(), 2);
}

TEST_F(MainWindowTest, SelectorsFadersAndPanReachTheHeader)
{
    const QString path = recording(QStringLiteral("mix.ovw"), 2);
    load();
    open(path);

    click("chPlayback", 2);
    control<QSlider>("ChannelVolume", 1)->setValue(256);
    control<QSlider>("ChannelVolume", 2)->setValue(0);
    control<QSlider>("ChannelPan", 1)->setValue(-32);
    control<QSlider>("ChannelPan", 2)->setValue(0);

    // The recording is still open here, so the settings must reach the file as the controls move
    // and not only on closing.
    const auto header = reread(path);
    // The click toggles whatever playback setting the file started with, so the header is compared
    // with what the selector now shows and not with a fixed value.
    EXPECT_EQ(header->TrackPlaybackSetting(2) != 0, control("chPlayback", 2)->value() == 1);
    EXPECT_EQ(header->TrackPlaybackVolume(1), 256);
    EXPECT_EQ(header->TrackPlaybackVolume(2), 0);
    EXPECT_EQ(header->TrackPlaybackPan(1), -32);
    EXPECT_EQ(header->TrackPlaybackPan(2), 0);
}

TEST_F(MainWindowTest, TheSwitchesReachTheStoreAndTheEngine)
{
    const QString path = recording(QStringLiteral("s.ovw"), 2);
    load();
    open(path);
    for (int track = 1; track <= 2; ++track) {
        // The meters are raised by hand, since without a run nothing else would move them.
        // Otherwise a reading of zero at the end would prove nothing.
        control<ZBarMeter>("ChannelMeter", track)->setValue(30000);
    }

    click("SafeRecord");
    click("DelayedRecording");
    click("FastMeters");
    click("PlaybackMeters"); // on
    click("PlaybackMeters"); // off: the meters clear at once
    // On stands for mode 2 and Off for mode 1, so one click on each channel switch must leave 1 in
    // both header fields.
    click("RecordChannels"); // to mono
    click("PlaybackChannels");

    EXPECT_EQ(stored(SettingKeys::SafeRecord), QStringLiteral("True"));
    EXPECT_EQ(stored(SettingKeys::DelayedRecording), QStringLiteral("True"));
    EXPECT_EQ(stored({"Current", "FastMeters"}), QStringLiteral("True"));
    EXPECT_EQ(stored(SettingKeys::PlaybackMeters), QStringLiteral("False"));
    EXPECT_TRUE(engine().FastMeters());
    EXPECT_FALSE(engine().PlaybackMeters());
    for (int track = 1; track <= 2; ++track) {
        EXPECT_EQ(control<ZBarMeter>("ChannelMeter", track)->value(), 0) << track;
    }
    const auto header = reread(path);
    EXPECT_EQ(header->RecordMode(), 1);
    EXPECT_EQ(header->PlaybackMode(), 1);
}

TEST_F(MainWindowTest, ProtectingReleasesTheRecordTracksAndUnprotectingClosesOnYesOnly)
{
    const QString path = recording(QStringLiteral("p.ovw"), 4);
    load();
    open(path);
    click("chRecord", 1);
    click("chRecord", 2);

    // The switch reads the reverse of the header: Off on screen is ProtectTab() true in the file.
    // Protecting asks nothing. It clears both record selectors, on screen and on disk, and
    // disables REC and Erase.
    click("ProtectTab");
    EXPECT_EQ(control("ProtectTab")->value(), ZTwoWaySwitch::Off);
    EXPECT_EQ(control("chRecord", 1)->value(), ZTwoWaySwitch::Off);
    EXPECT_EQ(control("chRecord", 2)->value(), ZTwoWaySwitch::Off);
    EXPECT_EQ(control("RecordSelect")->value(), ZTwoWaySwitch::Grayed);
    EXPECT_FALSE(control("RecordSelect")->isEnabled());
    EXPECT_FALSE(tool("Erase")->isEnabled());
    EXPECT_FALSE(window->RecordAllowed());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0], path + QStringLiteral(" is now write protected."));
    EXPECT_EQ(prompter.icons[0], Prompter::Icon::Information);
    {
        const auto header = reread(path);
        EXPECT_TRUE(header->ProtectTab());
        EXPECT_EQ(header->TrackRecordSetting(1), 0);
        EXPECT_EQ(header->TrackRecordSetting(2), 0);
    }

    // Taking the protection off does ask. After No the switch must return to Off, the recording
    // stays open and the file remains protected.
    prompter.answers = {MessageResult::No};
    click("ProtectTab");
    EXPECT_EQ(control("ProtectTab")->value(), ZTwoWaySwitch::Off);
    EXPECT_NE(window->CurrentRecording(), nullptr);
    EXPECT_TRUE(reread(path)->ProtectTab());

    // Closing and opening again shows that the protection is read from the file and is not just
    // remembered by the window.
    tool("Close")->trigger();
    open(path);
    EXPECT_EQ(control("ProtectTab")->value(), ZTwoWaySwitch::Off);
    EXPECT_FALSE(control("RecordSelect")->isEnabled());

    prompter.answers = {MessageResult::Yes};
    click("ProtectTab");
    EXPECT_TRUE(prompter.messages.back().startsWith(
        QStringLiteral("You have requested the protection on this song to be removed.")));
    // Yes removes the protection in the file and closes the recording. Unlike the Close command,
    // this leaves the path in the store, as the last check shows.
    EXPECT_EQ(window->CurrentRecording(), nullptr);
    EXPECT_EQ(label("lTitle")->text(), QStringLiteral("empty"));
    EXPECT_EQ(label("lMessage")->text(), QStringLiteral("Idle"));
    EXPECT_FALSE(reread(path)->ProtectTab());
    EXPECT_EQ(stored(SettingKeys::CurrentWavefile), path);
}

TEST_F(MainWindowTest, InputThatDoesNotWorkKeepsRecGrayed)
{
    // Set before load(), so the window starts with input marked as not working. Only REC is
    // affected; Play stays available.
    state.InputOK = false;
    load();
    open(recording(QStringLiteral("a.ovw"), 2));
    EXPECT_EQ(control("RecordSelect")->value(), ZTwoWaySwitch::Grayed);
    EXPECT_FALSE(control("RecordSelect")->isEnabled());
    EXPECT_TRUE(control("Play")->isEnabled());

    state.InputOK = true;
    // Changing the shared state does not by itself alter the controls. This call makes the window
    // work out the enabled controls again without reopening the recording.
    window->SoundCardFunctionControlsEnable();
    EXPECT_EQ(control("RecordSelect")->value(), ZTwoWaySwitch::Off);
    EXPECT_TRUE(control("RecordSelect")->isEnabled());
}

// 100 s at 11025 Hz: value v stands for frame (v - 1) * 1102.5, rounded halves to even.
TEST_F(MainWindowTest, PositionsMapToTimesAndTheStopFollowsTheStart)
{
    const int64_t frames = 1102500;
    const QString path = recording(QStringLiteral("long.ovw"), 1, frames, {}, 11025);
    load();
    open(path);
    auto *start = control<QScrollBar>(QStringLiteral("Position"));
    auto *stop = control<QScrollBar>(QStringLiteral("PositionStop"));

    click("PositioningSwitch");
    EXPECT_TRUE(engine().PositioningOn());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(label("lTimeEnd")->isEnabled());

    struct Case
    {
        int value;
        int64_t frame;
    };
    // The exact positions are 0, 1102.5, 3307.5 and 1101397.5 frames. Halves go to the even
    // neighbour, so value 2 goes down to 1102 while value 4 goes up to 3308 and value 1000 up to
    // 1101398. The last is just over 99.9 seconds, shown as 01:39.90.
    for (const Case c : {Case {1, 0}, Case {2, 1102}, Case {4, 3308}, Case {1000, 1101398}}) {
        EXPECT_EQ(window->positionTime(c.value),
                  QString::fromStdString(engine().ConvFramesToMinsSecsTenths(c.frame)))
            << c.value;
    }
    EXPECT_EQ(window->positionTime(1), QStringLiteral("00:00.00"));
    EXPECT_EQ(window->positionTime(1000), QStringLiteral("01:39.90"));

    // The stop is put at 100 so that moving the start to 300 passes it. The stop must then be
    // carried along to 300, in the scrollbar, the label and the engine.
    stop->setValue(100);
    start->setValue(300);
    EXPECT_EQ(stop->value(), 300);
    EXPECT_EQ(label("lTimeStart")->text(), window->positionTime(300));
    EXPECT_EQ(label("lTimeEnd")->text(), window->positionTime(300));
    EXPECT_EQ(engine().startPosition(), engine().stopPosition());
    // The stop may still be set before the start from its own scrollbar.
    stop->setValue(50);
    // The rule works in one direction only: moving the stop to 50 leaves the start at 300, and the
    // engine then holds a stop that lies before the start.
    EXPECT_EQ(start->value(), 300);
    EXPECT_LT(engine().stopPosition(), engine().startPosition());

    click("PositioningSwitch");
    EXPECT_FALSE(engine().PositioningOn());
    EXPECT_FALSE(start->isEnabled());
    // Turning positioning off disables the scrollbar but keeps its value.
    EXPECT_EQ(start->value(), 300);
}

TEST_F(MainWindowTest, StoredMarksOutsideTheScrollbarsShowAtTheNearestEnd)
{
    // Ten frames only, so the marks written next, 5000 and 1000000, both lie far beyond the end.
    // Both scrollbars must stop at 1000, their highest value.
    const QString path = recording(QStringLiteral("marks.ovw"), 1, 10);
    {
        // The inner block destroys this engine once the header is written, so it is gone before
        // the window opens the same file.
        auto marked = reread(path);
        marked->setStartFrame(5000);
        marked->setEndFrame(1000000);
        ASSERT_TRUE(marked->UpdateWaveFileHeader());
    }
    load();
    open(path);
    EXPECT_EQ(control<QScrollBar>(QStringLiteral("Position"))->value(), 1000);
    EXPECT_EQ(control<QScrollBar>(QStringLiteral("PositionStop"))->value(), 1000);
}

TEST_F(MainWindowTest, SeveralInvalidSettingsAreResetWithOneMessage)
{
    // Three entries with unusable values, one of them not a whole number. They become 10, 8 and 2,
    // and the user is told once and not three times.
    settings.save(SettingKeys::RecordDelay, QStringLiteral("0"));
    settings.save(SettingKeys::NoOfBuffers, QStringLiteral("7"));
    settings.save(SettingKeys::TimeSlice, QStringLiteral("16.5"));
    load();

    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0],
              QStringLiteral("An invalid registry entry was detected, and has been reset. Press "
                             "OK to continue."));
    EXPECT_EQ(stored(SettingKeys::RecordDelay), QStringLiteral("10"));
    EXPECT_EQ(stored(SettingKeys::NoOfBuffers), QStringLiteral("8"));
    EXPECT_EQ(stored(SettingKeys::TimeSlice), QStringLiteral("2"));
}

TEST_F(MainWindowTest, TitlesShrinkToFitDownToSevenPoints)
{
    // The title is what the header holds, and the file name matters only when that is blank. The
    // other two members are the text and the point size expected in the label.
    struct Case
    {
        const char *title;
        const char *file;
        const char *shown;
        int points;
    };
    const Case cases[] = {
        {"Take", "t.ovw", "Take", 10},
        {"  ", "MyFirstSong.ovw", "My First Song", 10},
        {"An extremely long title that cannot fit the label at any size at all", "l.ovw",
         "An extremely long title that cannot fit the label at any size at all", 7},
    };
    load();
    for (const Case &c : cases) {
        const QString path
            = recording(QLatin1String(c.file), 1, 0, [&c](auto &e) { e.setTitle(c.title); });
        open(path);
        EXPECT_EQ(label("lTitle")->text(), QLatin1String(c.shown)) << c.file;
        EXPECT_EQ(label("lTitle")->font().pointSize(), c.points) << c.file;
        tool("Close")->trigger();
        // With no recording the label is back at 11 points. Each case therefore starts from the
        // same size, and the 7 of a long title cannot carry over.
        EXPECT_EQ(label("lTitle")->font().pointSize(), 11);
    }
}

TEST_F(MainWindowTest, InstantHelpFollowsThePointerAndTheLogoShowsTheFileInformation)
{
    load();
    EXPECT_EQ(window->ShowFileInfo(), QStringLiteral("No recording open"));
    const QString path
        = recording(QStringLiteral("info.ovw"), 3, 0, [](auto &e) { e.setProtectTab(true); });
    open(path);
    // A recording without a title is reported as untitled here, although the title label falls
    // back on the file name. The lines end in a carriage return and line feed.
    EXPECT_EQ(window->ShowFileInfo(),
              QStringLiteral("Filename: ") + path
                  + QStringLiteral("\r\nTitle: (Untitled)\r\nSample Rate: 22050 Hz\r\nTracks: "
                                   "3\r\nProtection: On (Read Only)"));

    // Given no position, mouseMove goes to the middle of the widget, which is what makes the help
    // change.
    QTest::mouseMove(control(QStringLiteral("Play")));
    EXPECT_TRUE(label("lHelp")->text().startsWith(QStringLiteral("PLAY button.")));
    // A grayed control explains itself too.
    QTest::mouseMove(control(QStringLiteral("RecordSelect")));
    EXPECT_TRUE(label("lHelp")->text().startsWith(QStringLiteral("REC button.")));
    QTest::mouseMove(control<QWidget>(QStringLiteral("iCassetteAndLogo")));
    // The label shows the same text with plain line feeds, so the line ends are converted before
    // comparing.
    EXPECT_EQ(label("lHelp")->text(),
              window->ShowFileInfo().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The recording has three tracks, so this fader is disabled, and it must still explain itself.
    QTest::mouseMove(control<QSlider>("ChannelVolume", 5));
    EXPECT_TRUE(label("lHelp")->text().startsWith(QStringLiteral("PLAYBACK LEVEL CONTROL")));
}

TEST_F(MainWindowTest, TheStripColumnsAreCentredOnFiftyOnePixels)
{
    // Positions are given for column 1 in window coordinates; the other columns are worked out
    // from it.
    struct Case
    {
        const char *name;
        int left; // column 1
        int top;
    };
    const Case cases[]
        = {{"lChannelNoTop", 7, 50}, {"chRecord", 18, 69},      {"chPlayback", 18, 92},
           {"ChannelPan", 2, 114},   {"ChannelMeter", 20, 144}, {"ChannelVolume", 6, 203},
           {"lChannelNo", 7, 284}};
    load();
    for (const Case &c : cases) {
        for (int track = 1; track <= 8; ++track) {
            // The position is mapped to the window because a widget's own position is relative to
            // its parent. Each column lies 51 pixels right of the one before: chRecord starts at
            // 18, so track 8 is expected at 18 + 51 * 7 = 375.
            const QWidget *placed = control<QWidget>(c.name, track);
            EXPECT_EQ(placed->mapTo(window.get(), QPoint(0, 0)),
                      QPoint(c.left + 51 * (track - 1), c.top))
                << c.name << " " << track;
        }
    }
}

} // namespace
