// The options dialog: what it shows for what is stored, what each choice stores, what it refuses,
// and that looking without touching stores nothing.

#include "dialogs/fOptions.h"
#include "dialogs/fOptionsFigures.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Values = std::map<QString, QString>; // "Section/Key" -> stored text

// Turns the "Section/Key" text of a case table back into the SettingKey that the store wants. A
// key used in a Values map has to be listed here first; tests that pass a SettingKey straight to
// stored(), as the undo budget test does, don't need an entry.
SettingKey keyOf(const QString &path)
{
    static const SettingKey keys[] = {
        SettingKeys::RecordDelay, SettingKeys::NoOfTracks,
        SettingKeys::SampleRate,  SettingKeys::Author,
        SettingKeys::TimeSlice,   SettingKeys::NoOfBuffers,
        SettingKeys::BlockSize,   SettingKeys::WindowsFileBuffering,
    };
    for (const SettingKey &key : keys) {
        // Both names go into one arg() call, so the path is built in a single pass: section
        // General and name RecordDelay give "General/RecordDelay". The match is exact, including
        // case.
        if (path == QStringLiteral("%1/%2").arg(key.section, key.name)) {
            return key;
        }
    }
    // ADD_FAILURE marks the test as failed but lets it run on, which a function returning a value
    // needs: gtest's ASSERT macros work only in functions returning void. The key returned below
    // merely satisfies the return type.
    ADD_FAILURE() << "no such key in the test's table: " << path.toStdString();
    return SettingKeys::Initialise;
}

// The texts come back in list order, so comparing them with an expected QStringList checks order
// as well as content.
QStringList items(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->itemText(i);
    }
    return texts;
}

// What the user does: pick an item from a list's popup, type into a box.
void choose(QComboBox *list, const QString &text)
{
    // findText matches the whole text by default, so asking for "6" can't land on "16".
    const int index = list->findText(text);
    // This assertion leaves choose() alone, not the calling test, which goes on to its own
    // expectations.
    ASSERT_GE(index, 0) << text.toStdString();
    list->setCurrentIndex(index);
    // QComboBox sends activated only when a user picks an item, not for setCurrentIndex(), so the
    // signal is sent by hand. Without it, code that listens for a user's choice would not run.
    emit list->activated(index);
}

// Replaces the box's text in one edit, as a paste does.
void replaceText(QLineEdit *box, const QString &text)
{
    // Selecting everything first makes the inserted text replace the old contents. Typing key by
    // key would pass through shorter texts: "17" would first be "1", an accepted duration that
    // gets stored, and the case that expects nothing stored would fail.
    box->selectAll();
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text, Qt::NoModifier);
}

// Gives each test its own temporary folder, settings file and store. The usual order is store(),
// open(), turnTo(), then acting on controls and reading back with stored() or shown().
class OptionsDialog : public testing::Test
{
protected:
    // A fatal failure in SetUp() makes gtest skip the test body, so no test runs without a usable
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Meant to be called before open(), so that the dialog finds the values when it is built. It
    // writes through the same store object that the dialog receives.
    void store(const Values &values)
    {
        for (const auto &[path, value] : values) {
            settings.save(keyOf(path), value);
        }
    }
    // The marker text tells a key that was never written from one holding an empty or default
    // value, which the "stores nothing" cases depend on.
    QString stored(SettingKey key) const { return settings.get(key, QStringLiteral("<absent>")); }

    fOptions &open()
    {
        // A second call builds the new dialog before the old one is destroyed. Widget pointers
        // fetched earlier belong to the old dialog and have to be looked up again afterwards.
        dialog = std::make_unique<fOptions>(settings);
        return *dialog;
    }
    template<typename Widget> Widget *control(const char *name) const
    {
        // The search covers nested children and needs both the object name and the widget type to
        // match. If either differs the result is null, after a failure that names the control.
        auto *widget = dialog->findChild<Widget *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox *list(const char *name) const { return control<QComboBox>(name); }
    QString shown(const char *name) const { return control<QLabel>(name)->text(); }
    void click(const char *name) const
    {
        // The button's page must be in view, because a disabled button ignores the click.
        QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    }
    // Controls of a page other than the one in view are disabled, as for the user.
    void turnTo(fOptions::Page page) const
    {
        auto *tabs = control<QTabBar>("tbsOptions");
        // The page value doubles as the tab index, so the order of the Page enumerators has to
        // match the order of the tabs. The assertion below catches a mismatch.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        ASSERT_EQ(dialog->currentPage(), page);
    }

    // The order of these members matters. The file name is made from the folder and the store from
    // the file name; destruction runs backwards, so the dialog goes before the store it was given,
    // and the folder is removed last.
    QTemporaryDir folder;
    QString fileName = folder.filePath(QStringLiteral("Tamrix.conf"));
    SettingsStore settings {fileName};
    std::unique_ptr<fOptions> dialog;
};

// --- What opening shows ------------------------------------------------------------------------

struct OpeningCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    const char *name;
    // Saved before the dialog opens; keys left out stay absent, which is how the defaults get
    // tested.
    Values stored;
    const char *recordDelay, *sampleRate, *noOfTracks; // "" for no selection
    const char *timeSlice, *noOfBuffers;
    // The full contents of the block size list in order, which depend on the buffer count;
    // blockSize is the item selected among them.
    QStringList blockSizes;
    const char *blockSize;
    bool fileBuffering;
    // Texts of the two calculated labels, "" where there is nothing sensible to show.
    const char *buffersPerSec, *overallSize;
};

class Opening : public OptionsDialog, public testing::WithParamInterface<OpeningCase>
{
};

// Reads controls of all three pages without turning to them: a disabled control still reports its
// contents.
TEST_P(Opening, ShowsTheStoredValuesOrTheDialogsDefaults)
{
    const OpeningCase &c = GetParam();
    store(c.stored);
    open();

    EXPECT_EQ(list("cRecordDelay")->currentText(), c.recordDelay);
    EXPECT_EQ(list("cSampleRate")->currentText(), c.sampleRate);
    EXPECT_EQ(list("cNoOfTracks")->currentText(), c.noOfTracks);
    EXPECT_EQ(control<QLineEdit>("tTimeSlice")->text(), c.timeSlice);
    EXPECT_EQ(list("cNoOfBuffers")->currentText(), c.noOfBuffers);
    EXPECT_EQ(items(list("cBlockSize")), c.blockSizes);
    EXPECT_EQ(list("cBlockSize")->currentText(), c.blockSize);
    EXPECT_EQ(control<QCheckBox>("chWindowsFileBuffering")->isChecked(), c.fileBuffering);
    EXPECT_EQ(shown("lBuffersPerSec"), c.buffersPerSec);
    EXPECT_EQ(shown("lOverallBufferSize"), c.overallSize);
    // The author new recordings get: the stored one, or the name offered until one is given.
    const auto author = c.stored.find(QStringLiteral("Defaults/Author"));
    EXPECT_EQ(control<QLineEdit>("tAuthor")->text(),
              author == c.stored.end() ? QStringLiteral("U.N.Known") : author->second);
    EXPECT_EQ(dialog->currentPage(), fOptions::General);
}

// The last two columns follow from the stored values. With 6 buffers and 0.25 s, 6 / 0.25 gives
// 24.0, and 0.25 × 44100 × 2 / 1024 = 21.5 is shown as 22. Stored values count even where a list
// can't show them: 7 buffers over 2 s give 3.5, and a rate of 96000 gives 2 × 96000 × 2 / 1024 =
// 375.
INSTANTIATE_TEST_SUITE_P(
    Cases, Opening,
    testing::Values(
        OpeningCase {"NothingStored",
                     {},
                     "10",
                     "32000",
                     "8",
                     "2",
                     "8",
                     {"1", "2", "4", "8"},
                     "2",
                     false,
                     "4.0",
                     "125"},
        OpeningCase {"EverythingStored",
                     {{"General/RecordDelay", "30"},
                      {"Defaults/SampleRate", "44100"},
                      {"Defaults/NoOfTracks", "6"},
                      {"Defaults/Author", "Jo Player"},
                      {"Performance/TimeSlice", "0.25"},
                      {"Performance/NoOfBuffers", "6"},
                      {"Performance/BlockSize", "3"},
                      {"Performance/WindowsFileBuffering", "True"}},
                     "30",
                     "44100",
                     "6",
                     "0.25",
                     "6",
                     {"1", "2", "3", "6"},
                     "3",
                     true,
                     "24.0",
                     "22"},
        // Values no list offers leave the list without a selection, except the track count,
        // which keeps its last item.
        OpeningCase {"ValuesNoListOffers",
                     {{"General/RecordDelay", "7"},
                      {"Defaults/SampleRate", "96000"},
                      {"Defaults/NoOfTracks", "9"},
                      {"Performance/NoOfBuffers", "7"},
                      {"Performance/BlockSize", "5"}},
                     "",
                     "",
                     "8",
                     "2",
                     "",
                     {"1", "7"},
                     "",
                     false,
                     "3.5",
                     "375"},
        // A zero duration (only possible by hand) has no buffers per second and no size.
        OpeningCase {"ZeroDuration",
                     {{"Performance/TimeSlice", "0"}},
                     "10",
                     "32000",
                     "8",
                     "0",
                     "8",
                     {"1", "2", "4", "8"},
                     "2",
                     false,
                     "",
                     ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(OptionsDialog, OpeningAndClosingWithoutChangesStoresNothing)
{
    // Several of these can't be shown as stored: 9 tracks appear as 8, a delay of 7 selects
    // nothing, and 4 doesn't divide 6. A dialog that saved what it displays on OK would alter
    // them.
    store({{"General/RecordDelay", "7"},
           {"Defaults/NoOfTracks", "9"},
           {"Performance/TimeSlice", "0.25"},
           {"Performance/NoOfBuffers", "6"},
           {"Performance/BlockSize", "4"}});
    QFile file(fileName);
    // Opening the file here also proves that save() has already created it. The bytes are compared
    // whole, so a mere reordering of the entries would be noticed too.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    open();
    click("cmdOK");

    // Shows that the click on OK really closed the dialog as accepted; otherwise an unchanged file
    // would prove little.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// The dialog displays defaults such as 10 and 32000 here, yet showing them must not write them, so
// no file may appear.
TEST_F(OptionsDialog, OpeningAnEmptyStoreWritesNoFile)
{
    open();
    click("cmdOK");
    EXPECT_FALSE(QFile::exists(fileName));
}

// --- What each choice stores -------------------------------------------------------------------

struct ChoiceCase
{
    fOptions::Page page;
    // Object name of the list, also used as the test's name, so a second case for the same list
    // would need another naming scheme.
    const char *list;
    const char *item;
    SettingKey key;
    const char *stored;
};

class Choices : public OptionsDialog, public testing::WithParamInterface<ChoiceCase>
{
};

// OK is not clicked: the value has to be in the store as soon as the item is picked.
TEST_P(Choices, PickingAnItemStoresItAtOnce)
{
    open();
    turnTo(GetParam().page);
    choose(list(GetParam().list), GetParam().item);
    EXPECT_EQ(stored(GetParam().key), GetParam().stored);
}

// Each item differs from the default the dialog shows. Block size 8 can be picked because the
// default count of 8 buffers offers 1, 2, 4 and 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Choices,
    testing::Values(
        ChoiceCase {fOptions::General, "cRecordDelay", "240", SettingKeys::RecordDelay, "240"},
        ChoiceCase {fOptions::Defaults, "cNoOfTracks", "3", SettingKeys::NoOfTracks, "3"},
        ChoiceCase {fOptions::Defaults, "cSampleRate", "11025", SettingKeys::SampleRate, "11025"},
        ChoiceCase {fOptions::Performance, "cNoOfBuffers", "32", SettingKeys::NoOfBuffers, "32"},
        ChoiceCase {fOptions::Performance, "cBlockSize", "8", SettingKeys::BlockSize, "8"}),
    [](const auto &info) { return std::string(info.param.list); });

// Two seconds at 44100 would come to 172, but picking a rate doesn't recalculate the label, so it
// stays at the 125 worked out for 32000.
TEST_F(OptionsDialog, ANewSampleRateLeavesTheSizeFigureAsItWas)
{
    open();
    turnTo(fOptions::Defaults);
    choose(list("cSampleRate"), "44100");
    EXPECT_EQ(shown("lOverallBufferSize"), "125");
}

TEST_F(OptionsDialog, FileBufferingIsStoredAsTrueOrFalse)
{
    open();
    turnTo(fOptions::Performance);
    auto *box = control<QCheckBox>("chWindowsFileBuffering");
    // click() does nothing on a disabled box, hence the page turn above. With nothing stored the
    // box starts unchecked, so the first click checks it and the second clears it.
    box->click();
    EXPECT_EQ(stored(SettingKeys::WindowsFileBuffering), "True");
    box->click();
    EXPECT_EQ(stored(SettingKeys::WindowsFileBuffering), "False");
}

TEST_F(OptionsDialog, ABufferCountOffersItsDivisorsAndKeepsTheStoredBlockSize)
{
    store({{"Performance/BlockSize", "4"}});
    open();
    turnTo(fOptions::Performance);

    // 4 doesn't divide 6, so the rebuilt list has nothing to select (index -1). The stored 4 must
    // survive that, since it is what brings the selection back at 8 buffers. The rate label
    // follows at once: 6 / 2 s = 3.0.
    choose(list("cNoOfBuffers"), "6");
    EXPECT_EQ(items(list("cBlockSize")), QStringList({"1", "2", "3", "6"}));
    EXPECT_EQ(list("cBlockSize")->currentIndex(), -1);
    EXPECT_EQ(stored(SettingKeys::BlockSize), "4");
    EXPECT_EQ(stored(SettingKeys::NoOfBuffers), "6");
    EXPECT_EQ(shown("lBuffersPerSec"), "3.0");

    // Back on a count that 4 divides, the stored block size shows again.
    choose(list("cNoOfBuffers"), "8");
    EXPECT_EQ(list("cBlockSize")->currentText(), "4");
    EXPECT_EQ(stored(SettingKeys::BlockSize), "4");
}

TEST_F(OptionsDialog, TextTypedIntoTheBufferListsCountsForNothing)
{
    store({{"Performance/NoOfBuffers", "8"}, {"Performance/BlockSize", "2"}});
    open();
    turnTo(fOptions::Performance);
    // "4" is an item of both lists; Enter, then leaving the box, would make a choice of it.
    for (const char *name : {"cNoOfBuffers", "cBlockSize"}) {
        QLineEdit *box = list(name)->lineEdit();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("4"));
        QTest::keyClick(box, Qt::Key_Return);
        // The event is sent straight to the box, so the test doesn't depend on the window system
        // giving the dialog real focus.
        QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(box, &leaving);
    }
    EXPECT_EQ(stored(SettingKeys::NoOfBuffers), "8");
    EXPECT_EQ(stored(SettingKeys::BlockSize), "2");
    // Had the typed 4 counted as a buffer count, this would read 4 / 2 = 2.0. The lists must also
    // go back to showing the stored values rather than the typed text.
    EXPECT_EQ(shown("lBuffersPerSec"), "4.0");
    EXPECT_EQ(list("cNoOfBuffers")->currentText(), "8");
    EXPECT_EQ(list("cBlockSize")->currentText(), "2");
}

TEST_F(OptionsDialog, TheAuthorIsStoredTrimmedAfterEveryKeystrokeAndShownAgain)
{
    open();
    turnTo(fOptions::Defaults);
    auto *author = control<QLineEdit>("tAuthor");
    // The box opens with the offered name in it, which would otherwise stay in front of the typed
    // text.
    author->clear();
    QTest::keyClicks(author, QStringLiteral(" Jo "));
    EXPECT_EQ(stored(SettingKeys::Author), "Jo");
    // Trimming affects what is stored, not the box, which still holds " Jo ". The first Backspace
    // removes the trailing blank and the second the "o", leaving " J", stored as "J".
    QTest::keyClick(author, Qt::Key_Backspace);
    QTest::keyClick(author, Qt::Key_Backspace);
    EXPECT_EQ(stored(SettingKeys::Author), "J");

    // Replaces the first dialog, so the author pointer above is no longer valid and the box is
    // looked up afresh. The new dialog must show the stored text, without the leading blank.
    open();
    EXPECT_EQ(control<QLineEdit>("tAuthor")->text(), "J");
    EXPECT_EQ(stored(SettingKeys::Author), "J");
}

// --- The duration box --------------------------------------------------------------------------

struct DurationCase
{
    const char *typed;
    const char *stored; // "<absent>" when refused
    const char *buffersPerSec, *overallSize;
};

class Durations : public OptionsDialog, public testing::WithParamInterface<DurationCase>
{
};

// Nothing is stored beforehand, so a refused text leaves the key absent and both labels at their
// opening values, 4.0 and 125.
TEST_P(Durations, AcceptedDurationsAreStoredAndRefusedOnesIgnoredInSilence)
{
    open();
    turnTo(fOptions::Performance);
    auto *box = control<QLineEdit>("tTimeSlice");
    replaceText(box, QString::fromLatin1(GetParam().typed));

    EXPECT_EQ(box->text(), GetParam().typed); // the box keeps whatever was typed
    EXPECT_EQ(stored(SettingKeys::TimeSlice), GetParam().stored);
    EXPECT_EQ(shown("lBuffersPerSec"), GetParam().buffersPerSec);
    EXPECT_EQ(shown("lOverallBufferSize"), GetParam().overallSize);
}

// With the default 8 buffers and 32000 Hz, 3 s gives 8 / 3 = 2.67 and 3 × 32000 × 2 / 1024 =
// 187.5, shown as 188. No naming function is passed, so gtest numbers the cases; typed texts such
// as "0.1" would not be valid test names.
INSTANTIATE_TEST_SUITE_P(Cases, Durations,
                         testing::Values(DurationCase {"16", "16", "0.5", "1,000"},
                                         DurationCase {"0.1", "0.1", "80.0", "6"},
                                         DurationCase {"3", "3", "2.67", "188"},
                                         DurationCase {"0.05", "<absent>", "4.0", "125"},
                                         DurationCase {"17", "<absent>", "4.0", "125"},
                                         DurationCase {"two", "<absent>", "4.0", "125"}));

TEST_F(OptionsDialog, ARefusedDurationLeavesTheLastGoodOneStored)
{
    open();
    turnTo(fOptions::Performance);
    auto *box = control<QLineEdit>("tTimeSlice");
    box->clear();
    // Typed key by key, the box passes through "0" and "0.", both below the 0.1 minimum and
    // refused, before "0.5" is accepted. The "x" added later makes the whole text invalid, so 0.5
    // stays stored and the label stays at 8 / 0.5 = 16.0.
    QTest::keyClicks(box, QStringLiteral("0.5"));
    EXPECT_EQ(stored(SettingKeys::TimeSlice), "0.5");
    QTest::keyClicks(box, QStringLiteral("x"));
    EXPECT_EQ(stored(SettingKeys::TimeSlice), "0.5");
    EXPECT_EQ(shown("lBuffersPerSec"), "16.0");
}

// --- Set Defaults ------------------------------------------------------------------------------

TEST_F(OptionsDialog, EachSetDefaultsButtonResetsItsOwnPage)
{
    // Every value differs from its default, so a reset shows up, and so does a button that reaches
    // into another page.
    const Values changed {
        {"General/RecordDelay", "60"},    {"Defaults/NoOfTracks", "2"},
        {"Defaults/SampleRate", "11025"}, {"Defaults/Author", "Jo"},
        {"Performance/TimeSlice", "4"},   {"Performance/NoOfBuffers", "30"},
        {"Performance/BlockSize", "5"},   {"Performance/WindowsFileBuffering", "True"}};
    store(changed);
    open();

    // No page turn is needed, as the dialog opens on General.
    click("cSetDefaultsGeneral");
    EXPECT_EQ(stored(SettingKeys::RecordDelay), "10");
    EXPECT_EQ(list("cRecordDelay")->currentText(), "10");
    EXPECT_EQ(stored(SettingKeys::NoOfTracks), "2");

    turnTo(fOptions::Defaults);
    click("cSetDefaultsDefaults");
    EXPECT_EQ(stored(SettingKeys::NoOfTracks), "8");
    EXPECT_EQ(stored(SettingKeys::SampleRate), "32000");
    // The author is on this page but is not reset by its button: a name once given is kept.
    EXPECT_EQ(stored(SettingKeys::Author), "Jo");
    EXPECT_EQ(list("cNoOfTracks")->currentText(), "8");
    EXPECT_EQ(list("cSampleRate")->currentText(), "32000");
    EXPECT_EQ(stored(SettingKeys::TimeSlice), "4");

    turnTo(fOptions::Performance);
    click("cSetDefaultsPerformance");
    EXPECT_EQ(stored(SettingKeys::TimeSlice), "2");
    EXPECT_EQ(stored(SettingKeys::NoOfBuffers), "8");
    EXPECT_EQ(stored(SettingKeys::BlockSize), "2");
    EXPECT_EQ(stored(SettingKeys::WindowsFileBuffering), "False");
    EXPECT_EQ(control<QLineEdit>("tTimeSlice")->text(), "2");
    // The list must be rebuilt for the restored count of 8; for 30 buffers it offered 1, 2, 3, 5
    // and 6.
    EXPECT_EQ(items(list("cBlockSize")), QStringList({"1", "2", "4", "8"}));
    EXPECT_EQ(list("cBlockSize")->currentText(), "2");
    EXPECT_FALSE(control<QCheckBox>("chWindowsFileBuffering")->isChecked());
    EXPECT_EQ(shown("lBuffersPerSec"), "4.0");
    // Relies on the Defaults page having been reset first: 2 s at 32000 gives 125, while at the
    // earlier 11025 it would be 43.
    EXPECT_EQ(shown("lOverallBufferSize"), "125");
}

// The undo budget is stored in MiB as the user sets it; 0 shows as Off; Set Defaults of the
// General page gives back 2 GiB.
TEST_F(OptionsDialog, TheUndoBudgetIsStoredAtOnceAndResetByTheGeneralDefaults)
{
    open();
    auto *budget = control<QSpinBox>("tUndoBudget");
    EXPECT_EQ(budget->value(), 2048);
    // setValue() emits the spin box's change signal just as a user's edit does, so the value is
    // stored without OK.
    budget->setValue(300);
    EXPECT_EQ(stored(SettingKeys::UndoBudget), "300");
    budget->setValue(0);
    EXPECT_EQ(budget->text(), "Off");
    EXPECT_EQ(stored(SettingKeys::UndoBudget), "0");
    click("cSetDefaultsGeneral");
    EXPECT_EQ(stored(SettingKeys::UndoBudget), "2048");
    EXPECT_EQ(budget->value(), 2048);
}

// --- Pages -------------------------------------------------------------------------------------

TEST_F(OptionsDialog, CtrlTabTurnsToTheNextPageWrappingAndShowsOnlyThatPage)
{
    open();
    // Finds a page by its object name, page0 to page2, numbered like the Page enumerators.
    const auto pageOf = [this](int page) {
        return dialog->findChild<QWidget *>(QStringLiteral("page%1").arg(page));
    };
    // Keys reach the dialog first wherever the focus is.
    QWidget *focus = control<QPushButton>("cmdOK");
    // Starting from General, three presses visit the other two pages and wrap round to the first.
    for (const fOptions::Page expected :
         {fOptions::Defaults, fOptions::Performance, fOptions::General}) {
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(dialog->currentPage(), expected);
        for (int page = 0; page < 3; ++page) {
            EXPECT_EQ(pageOf(page)->isEnabled(), page == expected) << page;
            // A page out of view sits at a negative x position, so being in view is checked by
            // position as well as by the enabled state.
            EXPECT_EQ(pageOf(page)->x() >= 0, page == expected) << page;
        }
    }
    // Tab with other modifiers is not a page turn.
    QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier);
    // The loop ended on General; had Ctrl+Alt+Tab counted as a page turn, this would be Defaults.
    EXPECT_EQ(dialog->currentPage(), fOptions::General);
}

TEST_F(OptionsDialog, ClickingATabShowsItsPage)
{
    open();
    auto *tabs = control<QTabBar>("tbsOptions");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(fOptions::Performance).center());
    EXPECT_EQ(dialog->currentPage(), fOptions::Performance);
    EXPECT_TRUE(control<QLineEdit>("tTimeSlice")->isEnabled());
    EXPECT_FALSE(list("cRecordDelay")->isEnabled());
}

// --- The figures and lists on their own --------------------------------------------------------

TEST(OptionsFigures, BlockSizesAreTheDivisorsUpToEight)
{
    // Divisors above 8 are left out: 30 loses 10, 15 and 30, and 32 loses 16 and 32. A count of 0
    // offers all eight sizes, as 0 divides by each without remainder.
    const std::map<int, QStringList> cases {
        {8, {"1", "2", "4", "8"}},
        {6, {"1", "2", "3", "6"}},
        {30, {"1", "2", "3", "5", "6"}},
        {2, {"1", "2"}},
        {32, {"1", "2", "4", "8"}},
        {7, {"1", "7"}},
        {0, {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    // One list serves all cases, so every call has to clear what the last one left; the stale item
    // covers the first call. Creating the widget needs a QApplication, even without a dialog.
    QComboBox list;
    list.addItem(QStringLiteral("stale"));
    for (const auto &[buffers, expected] : cases) {
        FillBlockSizeList(&list, buffers);
        EXPECT_EQ(items(&list), expected) << buffers;
        EXPECT_EQ(list.currentIndex(), -1) << buffers;
    }
}

// Two decimals are calculated and a zero in the second is dropped, while the first always stays:
// 4.0, 2.5, 2.67. A zero duration gives an empty text instead of a division by zero.
TEST(OptionsFigures, BuffersPerSecondHaveOneOrTwoDecimals)
{
    EXPECT_EQ(buffersPerSecondText(8, 2.0f), "4.0");
    EXPECT_EQ(buffersPerSecondText(8, 3.0f), "2.67");
    EXPECT_EQ(buffersPerSecondText(6, 2.4f), "2.5");
    EXPECT_EQ(buffersPerSecondText(2, 3.0f), "0.67");
    EXPECT_EQ(buffersPerSecondText(8, 0.0f), "");
}

TEST(OptionsFigures, OverallSizeIsWholeKilobytesWithSeparators)
{
    EXPECT_EQ(overallBufferSizeText(2.0f, 32000), "125");
    EXPECT_EQ(overallBufferSizeText(2.0f, 44100), "172");
    EXPECT_EQ(overallBufferSizeText(16.0f, 44100), "1,378");
    EXPECT_EQ(overallBufferSizeText(0.0f, 44100), "");
    // A size too large to show as a whole number gives an empty text, as a zero duration does.
    EXPECT_EQ(overallBufferSizeText(1e30f, 44100), "");
    // 0.1 s at 11025 Hz is 2.15 KBytes.
    EXPECT_EQ(overallBufferSizeText(0.1f, 11025), "2");
}

// Both limits are accepted themselves, while 0.05 and 16.01 fall outside. Blanks around the number
// and a missing digit on one side of the point are allowed; exponents, signs and decimal commas
// are not.
TEST(OptionsFigures, DurationsArePlainDecimalsFromATenthToSixteenSeconds)
{
    const std::map<QString, std::optional<float>> cases {
        {"16", 16.0f},
        {"0.1", 0.1f},
        {" 2.5 ", 2.5f},
        {".5", 0.5f},
        {"2.", 2.0f},
        {"0.05", std::nullopt},
        {"17", std::nullopt},
        {"16.01", std::nullopt},
        {"", std::nullopt},
        {"1e1", std::nullopt},
        {"-1", std::nullopt},
        {"1,5", std::nullopt},
        {"1.2.3", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        // The floats are compared exactly, so "0.1" must convert to the same value as the literal
        // 0.1f and still pass the lower limit.
        EXPECT_EQ(acceptedTimeSlice(text), expected) << text.toStdString();
    }
}

} // namespace
