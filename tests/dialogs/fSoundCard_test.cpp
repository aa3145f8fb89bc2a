// The sound card dialog: the device lists and what choosing stores, the format tree, the status a
// check leaves on the virtual card, and what closing does for the main window.

#include "WholeText.h"
#include "dialogs/fSoundCard.h"
#include "dialogs/fSoundCardFormats.h"
#include "engine/EngineHost.h"
#include "settings/AppState.h"
#include "settings/CalibrationSettings.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "wave/virtual/VirtualWaveService.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <thread>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
// Writes one entry to a line, so two differing trees can be compared row by row. It stands outside
// the unnamed namespace because googletest finds PrintTo through the namespace of the argument's
// type.
inline void PrintTo(const QStringList &lines, std::ostream *out)
{
    *out << "\n" << lines.join(QLatin1Char('\n')).toStdString() << "\n";
}

namespace {

// A host as the program's window has one: yield lets Qt run, then sleeps on the wave service
// until a buffer comes back. Message boxes are noted, not shown.
class DialogHost : public EngineHost
{
public:
    explicit DialogHost(WaveService *service)
        : service(service)
    {
    }

    // The order matters: Qt events are delivered first, then the test's hook looks at or changes
    // the dialog, and the sleep comes last, so a buffer that the hook's work brings back can end
    // that sleep early.
    void yield(std::chrono::milliseconds maxSleep) override
    {
        QCoreApplication::processEvents();
        // Runs at every yield, in the middle of whatever check is in progress. This is how a test
        // sees states that are over by the time a button's click() returns.
        if (onYield) {
            onYield();
        }
        if (service) {
            service->waitForCompletion(maxSleep);
        } else {
            // Tests that fill the device lists by hand have no wave service to wait on, so the
            // full time is slept.
            std::this_thread::sleep_for(maxSleep);
        }
    }
    // Answers Ok at once, so no test hangs on a box. The kept text lets a test demand both a
    // certain message and silence.
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        messages.push_back(text);
        return MessageResult::Ok;
    }
    // The division of durations drops the remainder, so the count rises by one per full five
    // seconds: set to 3 and read 12 seconds later, it gives 3 + 2 = 5.
    int clockTicks() const override
    {
        return ticks + int((std::chrono::steady_clock::now() - resetAt) / std::chrono::seconds(5));
    }
    // Moves the start time along with the value. Without that, the seconds already gone by would
    // be added to the new value.
    void setClockTicks(int value) override
    {
        ticks = value;
        resetAt = std::chrono::steady_clock::now();
    }

    // Not owned. It must be the same service the dialog is given, or the sleep in yield would not
    // notice the buffers of the running check.
    WaveService *service;
    std::function<void()> onYield;
    std::vector<std::string> messages;

private:
    int ticks = 0;
    std::chrono::steady_clock::time_point resetAt = std::chrono::steady_clock::now();
};

// Compared to the last letter, spelling included, so a change to the wording in the dialog has to
// be made here as well.
const std::string fullDuplexMessage
    = "Tamrix is unable to obtain full-duplex (simultaneous record/replay) with the current "
      "installed sound hardware / configuration. Tamrix will continue, but will support only "
      "separate record and replay (preventing the adding of new tracks to an existing "
      "recording). If you do have a full-duplex sound card installed, or more than one sound card "
      "both of which are able to operate simultaneously in full duplex mode, then you have a "
      "configuration problem - use the SOUND CARD button to alter the mapping. If you find it "
      "hard to clear this message, try closing down Tamrix after changing the settings to "
      "re-initalise the sound drivers.";

// The caller names the record type, as in device<WAVEINCAPS>, because the arguments don't reveal
// it. A name too long for the record is cut: of its 32 bytes at most 31 are filled.
template<typename Caps> Caps device(const char *name, uint32_t formats)
{
    Caps caps;
    std::strncpy(caps.szPname, name, sizeof caps.szPname - 1);
    caps.dwFormats = formats;
    return caps;
}

QStringList items(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->itemText(i);
    }
    return texts;
}

// setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
// signal is sent by hand to act out such a choice.
void choose(QComboBox *list, int index)
{
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// The tree as indented lines, "text [key]" for nodes with a key.
void outline(const QTreeWidgetItem *node, int depth, QStringList &lines)
{
    const QString key = node->data(0, formatKeyRole).toString();
    // Two spaces for each level: a device at depth 1 is indented by two, a rate at depth 4 by
    // eight.
    lines << QString(depth * 2, QLatin1Char(' ')) + node->text(0)
            + (key.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(key));
    for (int i = 0; i < node->childCount(); ++i) {
        outline(node->child(i), depth + 1, lines);
    }
}

// Starts at depth 0 with the node itself, so the first line is the node's own text and its
// children follow.
QStringList outline(const QTreeWidgetItem *node)
{
    QStringList lines;
    outline(node, 0, lines);
    return lines;
}

// A test first fills the state, by hand or through useVirtualCard, and then calls open, because
// the dialog reads its lists and runs its first check while opening. The order of the members
// matters too: they are destroyed from last to first, so each outlives what points to it.
class SoundCardDialog : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A card of the virtual kind, its devices enumerated into the state as at startup.
    void useVirtualCard(bool halfDuplex, bool hasInput = true)
    {
        VirtualConfig config;
        config.halfDuplex = halfDuplex;
        config.hasInput = hasInput;
        config.speed = 20;
        card = std::make_unique<VirtualWaveService>(config);
        // Has to be set before open, since the check made on opening already yields through this
        // host.
        host.service = card.get();
        EnumerateWaveDevices(*card, settings, state);
    }

    fSoundCard &open()
    {
        // Without a virtual card the dialog gets a null service. The callback stores a copy of the
        // whole state, so later changes don't alter what a test finds in controlsEnabled.
        dialog = std::make_unique<fSoundCard>(state, settings, host, card.get(),
                                              [this] { controlsEnabled.push_back(state); });
        return *dialog;
    }
    template<typename Widget> Widget *control(const char *name) const
    {
        // Widgets are found by object name and type together, so renaming one in the dialog breaks
        // the tests that use it. EXPECT is used because a fatal ASSERT needs a function that
        // returns void.
        auto *widget = dialog->findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The stand-by text tells a key that was never written from one holding a value such as "-1".
    QString stored(SettingKey key) const { return settings.get(key, QStringLiteral("<absent>")); }
    void expectStatus(const char *label, bool working) const
    {
        const QLabel *status = control<QLabel>(label);
        EXPECT_EQ(status->text(), working ? "Working" : "Not Working") << label;
        EXPECT_EQ(status->palette().color(QPalette::WindowText),
                  working ? QColor(Qt::blue) : QColor(Qt::red))
            << label;
    }

    // Declared before settings, whose file lies in it: the path is needed to build settings, and
    // the folder is removed only after settings is gone.
    QTemporaryDir folder;
    SettingsStore settings {folder.filePath(QStringLiteral("Tamrix.conf"))};
    AppState state;
    // Owned here and lent as a raw pointer to both host and dialog.
    std::unique_ptr<VirtualWaveService> card;
    DialogHost host {nullptr};
    // The state as the main window saw it at each call of SoundCardFunctionControlsEnable.
    std::vector<AppState> controlsEnabled;
    // Declared last and so destroyed first, while the state, settings, host and card it works with
    // still exist.
    std::unique_ptr<fSoundCard> dialog;
};

// --- Device lists ------------------------------------------------------------------------------

TEST_F(SoundCardDialog, ListsTheDevicesAfterTheMapperAndSelectsTheStoredOnes)
{
    state.WaveInDeviceCount = 3;
    state.WaveInCaps = {device<WAVEINCAPS>("Mic A", 0), device<WAVEINCAPS>("Mic B", 0),
                        device<WAVEINCAPS>("Line C", 0)};
    // Ids count from 0 and the mapper is -1, so the row is the id plus one: id 2 is "Line C" in
    // row 3.
    state.WaveInDeviceId = 2;
    open();

    EXPECT_EQ(control<QLabel>("lNoOfInputWaveDevices")->text(), "3");
    EXPECT_EQ(control<QLabel>("lNoOfOutputWaveDevices")->text(), "0");
    auto *in = control<QComboBox>("cWaveInList");
    EXPECT_EQ(items(in), QStringList({"WAVE MAPPER", "Mic A", "Mic B", "Line C"}));
    EXPECT_EQ(in->currentIndex(), 3);
    auto *out = control<QComboBox>("cWaveOutList");
    EXPECT_EQ(items(out), QStringList({"WAVE MAPPER"}));
    EXPECT_EQ(out->currentIndex(), 0);
    // The shown choices are saved again.
    EXPECT_EQ(stored(SettingKeys::WaveInDeviceId), "2");
    // The test never sets an output id, so this is the state's starting value, the mapper, written
    // merely by opening the dialog.
    EXPECT_EQ(stored(SettingKeys::WaveOutDeviceId), "-1");
}

TEST_F(SoundCardDialog, AnIdNamingNoDeviceSelectsNothingAndStoresNothing)
{
    state.WaveInDeviceCount = 1;
    state.WaveInCaps = {device<WAVEINCAPS>("Mic", 0)};
    // Id 5 would be row 6, but the list has only rows 0 and 1.
    state.WaveInDeviceId = 5;
    open();

    EXPECT_EQ(control<QComboBox>("cWaveInList")->currentIndex(), -1);
    // The unknown id stays in the state even though the list shows no choice.
    EXPECT_EQ(state.WaveInDeviceId, 5);
    EXPECT_EQ(stored(SettingKeys::WaveInDeviceId), "<absent>");
}

TEST_F(SoundCardDialog, ChoosingADeviceStoresItsIdAtOnce)
{
    state.WaveInDeviceCount = 2;
    state.WaveInCaps = {device<WAVEINCAPS>("Mic A", 0), device<WAVEINCAPS>("Mic B", 0)};
    state.WaveOutDeviceCount = 1;
    state.WaveOutCaps = {device<WAVEOUTCAPS>("Speakers", 0)};
    // Both starting ids differ from the ones chosen below, so every expected value must come from
    // the choice itself.
    state.WaveInDeviceId = 1;
    state.WaveOutDeviceId = 0;
    open();

    choose(control<QComboBox>("cWaveInList"), 0);
    EXPECT_EQ(state.WaveInDeviceId, -1);
    EXPECT_EQ(stored(SettingKeys::WaveInDeviceId), "-1");
    // Row 1 is the first real device, id 0, which must not be confused with row 0, the mapper with
    // id -1.
    choose(control<QComboBox>("cWaveInList"), 1);
    EXPECT_EQ(state.WaveInDeviceId, 0);
    EXPECT_EQ(stored(SettingKeys::WaveInDeviceId), "0");
    choose(control<QComboBox>("cWaveOutList"), 0);
    EXPECT_EQ(state.WaveOutDeviceId, -1);
    EXPECT_EQ(stored(SettingKeys::WaveOutDeviceId), "-1");
}

// Two cards whose names differ only after the 31 bytes a capability record holds.
TEST_F(SoundCardDialog, TheListsShowWholeDeviceNames)
{
    // The digit after "hw:" is the 35th character, so both records are cut to "HDA Intel PCH:
    // ALC3246 Analog (" and can't be told apart by them.
    const QString first = QStringLiteral("HDA Intel PCH: ALC3246 Analog (hw:0,0)");
    const QString second = QStringLiteral("HDA Intel PCH: ALC3246 Analog (hw:1,0)");
    state.WaveInDeviceCount = 2;
    state.WaveInCaps = {device<WAVEINCAPS>(first.toUtf8().constData(), 0),
                        device<WAVEINCAPS>(second.toUtf8().constData(), 0)};
    // The whole names travel beside the records, in the same order, and both the lists and the
    // tree have to take their text from here.
    state.WaveInNames = {first, second};
    state.WaveOutDeviceCount = 1;
    state.WaveOutCaps = {device<WAVEOUTCAPS>(second.toUtf8().constData(), 0)};
    state.WaveOutNames = {second};
    open();

    EXPECT_EQ(items(control<QComboBox>("cWaveInList")),
              QStringList({"WAVE MAPPER", first, second}));
    EXPECT_EQ(items(control<QComboBox>("cWaveOutList")), QStringList({"WAVE MAPPER", second}));
    auto *tree = control<QTreeWidget>("Capabilities");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), first);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), second);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), second);
}

// --- Format tree -------------------------------------------------------------------------------

TEST_F(SoundCardDialog, TheFormatTreeShowsTheRatesEachDeviceClaims)
{
    state.WaveInDeviceCount = 2;
    // In these flags the first digit is the rate (1 for 11.025, 2 for 22.05, 4 for 44.1 kHz), M or
    // S is mono or stereo, and the last two digits are the sample width.
    state.WaveInCaps
        = {device<WAVEINCAPS>("Nothing", 0), device<WAVEINCAPS>("Mono 44", WAVE_FORMAT_4M08)};
    state.WaveOutDeviceCount = 1;
    state.WaveOutCaps = {
        device<WAVEOUTCAPS>("Stereo 16", WAVE_FORMAT_1S16 | WAVE_FORMAT_4S16 | WAVE_FORMAT_2M16)};
    open();

    auto *tree = control<QTreeWidget>("Capabilities");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // Builds the lines expected below one device. The six nodes for channels and widths appear
    // even when a list of rates is empty; only the rates depend on the flags. The device's key is
    // put in front of each node's key, giving for example "WaveIn01Mono8".
    const auto widths
        = [](const QString &device, const QStringList &mono8, const QStringList &mono16,
             const QStringList &stereo8, const QStringList &stereo16) {
              QStringList lines;
              const auto rates = [&](const QStringList &list) {
                  for (const QString &rate : list) {
                      // Rates carry no key, so no brackets follow them.
                      lines << QStringLiteral("        ") + rate;
                  }
              };
              lines << QStringLiteral("    Mono [%1Mono]").arg(device);
              lines << QStringLiteral("      8 bit [%1Mono8]").arg(device);
              rates(mono8);
              lines << QStringLiteral("      16 bit [%1Mono16]").arg(device);
              rates(mono16);
              lines << QStringLiteral("    Stereo [%1Stereo]").arg(device);
              lines << QStringLiteral("      8 bit [%1Stereo8]").arg(device);
              rates(stereo8);
              lines << QStringLiteral("      16 bit [%1Stereo16]").arg(device);
              rates(stereo16);
              return lines;
          };
    const QStringList inputs = QStringList {"Input Devices [WaveIn]", "  Nothing [WaveIn01]"}
        + widths("WaveIn01", {}, {}, {}, {}) + QStringList {"  Mono 44 [WaveIn02]"}
        + widths("WaveIn02", {"44.1 Khz"}, {}, {}, {});
    EXPECT_EQ(outline(tree->topLevelItem(0)), inputs);
    // The three flags spread over two nodes: 2M16 puts 22.05 under mono 16 bit, while 1S16 and
    // 4S16 put 11.025 and 44.1 under stereo 16 bit, lowest rate first.
    const QStringList outputs = QStringList {"Output Devices [WaveOut]", "  Stereo 16 [WaveOut01]"}
        + widths("WaveOut01", {}, {"22.05 Khz"}, {}, {"11.025 Khz", "44.1 Khz"});
    EXPECT_EQ(outline(tree->topLevelItem(1)), outputs);
}

TEST(SoundCardFormats, DeviceKeysHaveTwoDigitsAndNamesStopAtTheirZero)
{
    AppState state;
    // Ten devices are the fewest that reach a two-digit number: index 0 becomes "WaveOut01" and
    // index 9 "WaveOut10".
    state.WaveOutDeviceCount = 10;
    state.WaveOutCaps.resize(10);
    // A name that fills the record has no terminating zero.
    std::memset(state.WaveOutCaps[9].szPname, 'x', sizeof state.WaveOutCaps[9].szPname);
    QTreeWidget tree;
    BuildFormatTree(&tree, state);

    const QTreeWidgetItem *outputs = tree.topLevelItem(1);
    ASSERT_EQ(outputs->childCount(), 10);
    EXPECT_EQ(outputs->child(0)->data(0, formatKeyRole).toString(), "WaveOut01");
    EXPECT_EQ(outputs->child(9)->data(0, formatKeyRole).toString(), "WaveOut10");
    // All 32 bytes are shown and nothing after them, so reading the name must stop at the record's
    // size as well as at a zero.
    EXPECT_EQ(outputs->child(9)->text(0), QString(32, QLatin1Char('x')));
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
}

// --- Checks on the virtual card ----------------------------------------------------------------

struct CheckCase
{
    // Becomes part of the test's name, where googletest accepts only letters, digits and
    // underscores.
    const char *name;
    bool halfDuplex;
    bool hasInput;
    // The results expected from a check of a card with the two properties above.
    bool input, output, fullDuplex;
};

class Checks : public SoundCardDialog, public testing::WithParamInterface<CheckCase>
{
};

TEST_P(Checks, OpeningChecksSilentlyAndCheckSoundSetupSpeaksOnlyOfFullDuplex)
{
    const CheckCase &c = GetParam();
    useVirtualCard(c.halfDuplex, c.hasInput);
    open();

    // Nothing has been clicked yet, so these results come from the check made on opening.
    EXPECT_EQ(state.InputOK, c.input);
    EXPECT_EQ(state.OutputOK, c.output);
    EXPECT_EQ(state.FullDuplexOK, c.fullDuplex);
    expectStatus("lInputStatus", c.input);
    expectStatus("lOutputStatus", c.output);
    expectStatus("lFullDuplexStatus", c.fullDuplex);
    EXPECT_TRUE(host.messages.empty());

    // Set to the opposite of the expected value, so the comparison after the click holds only if
    // the button's check writes it.
    state.FullDuplex = !c.fullDuplex;
    int progressSeen = 0;
    host.onYield = [&] {
        // Keeps the highest value seen, because the bar is back at 0 when the click returns.
        progressSeen = std::max(progressSeen, control<QProgressBar>("ProgressBar1")->value());
    };
    // The whole check runs inside click(), yielding through the host, so its results can be read
    // on the next line.
    control<QPushButton>("Command1")->click();

    EXPECT_EQ(state.FullDuplex, c.fullDuplex);
    // A card without an input also lacks full duplex and so brings up the same single message;
    // nothing is said about the missing input itself.
    EXPECT_EQ(host.messages,
              c.fullDuplex ? std::vector<std::string>()
                           : std::vector<std::string> {fullDuplexMessage});
    expectStatus("lInputStatus", c.input);
    expectStatus("lOutputStatus", c.output);
    expectStatus("lFullDuplexStatus", c.fullDuplex);
    EXPECT_GT(progressSeen, 0);
    EXPECT_EQ(control<QProgressBar>("ProgressBar1")->value(), 0);
    EXPECT_TRUE(control<QTabBar>("TabStrip1")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("cmdOK")->isEnabled());
    // A check alone doesn't tell the main window anything; that is left to closing.
    EXPECT_TRUE(controlsEnabled.empty());
}

// In the half-duplex case input and output each work alone and only the combination fails, which
// separates it from the case where the input is missing altogether.
INSTANTIATE_TEST_SUITE_P(Cases, Checks,
                         testing::Values(CheckCase {"FullDuplex", false, true, true, true, true},
                                         CheckCase {"HalfDuplex", true, true, true, true, false},
                                         CheckCase {"NoInputDevice", false, false, false, true,
                                                    false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SoundCardDialog, WithoutInputDevicesTheListHoldsOnlyTheMapper)
{
    useVirtualCard(false, false);
    open();
    EXPECT_EQ(items(control<QComboBox>("cWaveInList")), QStringList({"WAVE MAPPER"}));
    EXPECT_EQ(control<QLabel>("lNoOfInputWaveDevices")->text(), "0");
    EXPECT_EQ(control<QTreeWidget>("Capabilities")->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(outline(control<QTreeWidget>("Capabilities")->topLevelItem(1)).value(1),
              "  Virtual Sound Card [WaveOut01]");
}

// --- Closing -----------------------------------------------------------------------------------

struct ClosingCase
{
    const char *name;
    // Does one way of closing to the dialog it is given. The expectations are shared, so every way
    // must end in the same final check and the same call.
    std::function<void(fSoundCard &)> close;
};

class Closing : public SoundCardDialog, public testing::WithParamInterface<ClosingCase>
{
};

TEST_P(Closing, ChecksAgainWithoutAWordAndThenUpdatesTheMainWindow)
{
    // A half-duplex card gives input and output but not both together, so a correct check yields a
    // mix of true and false.
    useVirtualCard(true);
    open();
    // Shown first, since a dialog that was never visible would pass the visibility test below
    // without being closed.
    dialog->show();
    // Whatever the state said before, closing leaves what the devices do now.
    state.InputOK = state.OutputOK = false;
    // With the line above, all four flags are now the reverse of what this card gives, so none can
    // pass by being left alone.
    state.FullDuplexOK = state.FullDuplex = true;

    GetParam().close(*dialog);

    EXPECT_FALSE(dialog->isVisible());
    // Fatal on failure because element 0 is read next. One entry also means that no way of closing
    // reports twice, and the values copied into it prove that the check ran before the call.
    ASSERT_EQ(controlsEnabled.size(), 1u);
    EXPECT_TRUE(controlsEnabled[0].InputOK);
    EXPECT_TRUE(controlsEnabled[0].OutputOK);
    EXPECT_FALSE(controlsEnabled[0].FullDuplexOK);
    EXPECT_FALSE(controlsEnabled[0].FullDuplex);
    EXPECT_TRUE(host.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Closing,
    testing::Values(ClosingCase {"Done",
                                 [](fSoundCard &d) {
                                     // Searches the dialog directly, because these functions are
                                     // made outside the fixture and can't reach its control().
                                     d.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
                                 }},
                    ClosingCase {"CloseBox", [](fSoundCard &d) { d.close(); }},
                    ClosingCase {"Escape",
                                 [](fSoundCard &d) { QTest::keyClick(&d, Qt::Key_Escape); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SoundCardDialog, ClosingWaitsForARunningCheck)
{
    useVirtualCard(false);
    open();
    dialog->show();
    bool triedDuringCheck = false;
    // Starts as true, so the false expected later can only have been read by the hook during the
    // check.
    bool doneEnabledDuringCheck = true;
    host.onYield = [&] {
        // Acts once only, at the first yield that falls within a check; later yields let the check
        // run to its end.
        if (!triedDuringCheck && dialog->checking()) {
            triedDuringCheck = true;
            doneEnabledDuringCheck = control<QPushButton>("cmdOK")->isEnabled();
            dialog->close();
        }
    };

    control<QPushButton>("Command1")->click();

    EXPECT_TRUE(triedDuringCheck);
    EXPECT_FALSE(doneEnabledDuringCheck);
    // The refused close is not made up for when the check ends: the dialog stays open and the main
    // window hears nothing until it is closed again.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(controlsEnabled.empty());

    // Closing runs a check of its own, which yields too, so the hook is removed before it.
    host.onYield = nullptr;
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(controlsEnabled.size(), 1u);
}

TEST_F(SoundCardDialog, TheTabsShowOnePageAtATime)
{
    open();
    auto *tabs = control<QTabBar>("TabStrip1");
    auto *devices = control<QWidget>("picOptions0");
    auto *formats = control<QWidget>("picOptions1");
    EXPECT_TRUE(devices->isEnabled());
    EXPECT_FALSE(formats->isEnabled());

    // A click at the middle of the tab goes through the tab bar's own mouse handling, as a user's
    // would.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    EXPECT_FALSE(devices->isEnabled());
    // The page not shown is moved off to the left besides being disabled, so position and enabled
    // state must change together.
    EXPECT_LT(devices->x(), 0);
    EXPECT_TRUE(formats->isEnabled());
    EXPECT_GT(formats->x(), 0);
    EXPECT_EQ(tabs->tabData(0).toString(), "SelectWaveDevices");
}

} // namespace

// --- Calibration --------------------------------------------------------------------------------

class Calibration : public SoundCardDialog
{
protected:
    // A hand-driven card that moves on at every yield, so the delay comes back to the frame.
    void useHandDrivenCard(VirtualConfig config)
    {
        card = std::make_unique<VirtualWaveService>(config, VirtualDriver::Pacing::Manual);
        host.service = card.get();
        // With manual pacing the card moves only when told to. Each yield advances it by 441
        // frames, which is 20 ms at 22050 Hz, so a calibration that stopped yielding would never
        // get its sound back.
        host.onYield = [this] { card->advance(441); };
        EnumerateWaveDevices(*card, settings, state);
        // Must be stored before open, because the dialog names this rate in its labels and the
        // delay is looked up for the same rate.
        settings.saveInt(SettingKeys::SampleRate, 22050);
    }
    // Reads the settings afresh for the pair of devices now in the state, so it shows what was
    // really stored and not what the label claims.
    int storedDelay() const
    {
        return CalibratedDelayFrames(
            settings, calibrationPair(*card, state.WaveInDeviceId, state.WaveOutDeviceId, 22050));
    }
};

TEST_F(Calibration, StoresTheDelayFoundForThePairAndShowsIt)
{
    VirtualConfig config;
    config.extraDelayFrames = 1234;
    useHandDrivenCard(config);
    open();
    // Before any measurement the delay counts as 0, while the round trip is called not measured,
    // so the two labels treat a missing value differently.
    EXPECT_EQ(control<QLabel>("lCalibration")->text(),
              "Extra delay: 0 frames (0.00 ms) at 22050 Hz");
    EXPECT_EQ(control<QLabel>("lRoundTrip")->text(),
              "Round trip from input to ear with monitoring: not measured (Calibrate measures "
              "it)");

    control<QPushButton>("cCalibrate")->click();

    // The message is added only when the expectation fails, that is when there is one, so front()
    // is not called on an empty list.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_EQ(storedDelay(), 1234);
    // 1234 frames / 22050 Hz = 55.963 ms, shown with two decimals.
    EXPECT_EQ(control<QLabel>("lCalibration")->text(),
              "Extra delay: 1234 frames (55.96 ms) at 22050 Hz");
    EXPECT_TRUE(showsWholeText(*control<QLabel>("lCalibration")));
    // The delay and the hand-driven card's period of 441 frames the monitor waits for at most.
    EXPECT_EQ(control<QLabel>("lRoundTrip")->text(),
              "Round trip from input to ear with monitoring: at most 1675 frames (75.96 ms) at "
              "22050 Hz");
    EXPECT_TRUE(showsWholeText(*control<QLabel>("lRoundTrip")));
    EXPECT_TRUE(control<QPushButton>("cCalibrate")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("cmdOK")->isEnabled());
}

TEST_F(Calibration, WithoutALoopbackItSaysWhyAndStoresNothing)
{
    VirtualConfig config;
    // Nothing that is played comes back on the input, so the search for the delay has to end
    // without a result.
    config.input = VirtualConfig::Input::Silence;
    useHandDrivenCard(config);
    open();

    control<QPushButton>("cCalibrate")->click();

    // Fatal, because the next line reads the first message.
    ASSERT_EQ(host.messages.size(), 1u);
    // Only a fragment is compared, so the rest of the sentence may change without breaking the
    // test.
    EXPECT_NE(host.messages[0].find("did not hear"), std::string::npos) << host.messages[0];
    // 0 is also what a pair that was never measured gives, so the failed attempt has left no delay
    // behind.
    EXPECT_EQ(storedDelay(), 0);
}
