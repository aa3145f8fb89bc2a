// The file browser through its controls: each entry's look, the title and file name generating
// each other, the file list and its hover texts for good, damaged and foreign files, the key
// filters, what the caller reads after confirming or cancelling, and the settings it keeps.

#include "WholeText.h"
#include "dialogs/fNewFile.h"
#include "dialogs/fNewFileDirectories.h"
#include "dialogs/fNewFileNames.h"
#include "dialogs/fNewFileView.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "util/OvGen.h"
#include "util/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// Answers the dialog's questions from a script and remembers what was asked.
class ScriptedHost : public EngineHost
{
public:
    // Returns at once, so no test waits here.
    void yield(std::chrono::milliseconds) override { }
    // Records each text, even for a plain notice. A notice needs no scripted answer; a question
    // takes the next one, and a question without an answer fails the test and gets No, so that the
    // dialog can still return.
    MessageResult messageBox(const std::string &text, MessageButtons buttons) override
    {
        messages.push_back(text);
        if (buttons == MessageButtons::Ok) {
            return MessageResult::Ok;
        }
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return MessageResult::No;
        }
        const MessageResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int clockTicks() const override { return 0; }
    void setClockTicks(int) override { }

    std::vector<std::string> messages;
    // Used up from the front, one for each question.
    std::deque<MessageResult> answers;
};

using Entry = void (fNewFile::*)();

// Entries are four bytes each, so the one for track 40 begins at 840 + 39 * 4 = 996.
constexpr int panTableOffset = 840;
// Where the eight-byte creation date lies in the header; createRecording overwrites it to make the
// date predictable.
constexpr int dateOffset = 56;
constexpr double knownDate = 45000.5; // 15 March 2023, 12:00

// Changes bytes inside an existing file. ReadWrite keeps the rest of the content, where WriteOnly
// alone would truncate it.
void patch(const QString &path, qint64 offset, const void *bytes, int size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(static_cast<const char *>(bytes), size), size);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives each test its own folder of sample files, settings file, scripted host and dialog. Tests
// act on the dialog through run, find its widgets by object name, and may replace it with a new
// one to have changed settings read again.
class FileBrowser : public testing::Test
{
protected:
    // The dialog member is already constructed when this runs. Tests that use that first dialog
    // still see these files, since the folder is looked up when an entry is shown.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid() && configFolder.isValid());
        settings.save(SettingKeys::Directory, folder.path());
        createRecording("song.ovw", 4, 22050, "Ann", true);
        createRecording("bad.ovw", 2, 44100, "Bob", false);
        // The rest of this header stays readable, so the list can show its details while the hover
        // text calls the file corrupted.
        const qint32 outOfRangePan = 33; // track 40's entry
        patch(path("bad.ovw"), panTableOffset + 39 * 4, &outOfRangePan, 4);
        // These 22 bytes are counted again in the overwrite question, so changing the text changes
        // that test's expected message.
        writeFile(path("short.ovw"), "too short for a header");
        // Listed among the recordings despite its capitals, but then treated as another kind of
        // file, without details. The name with two dots below fares the same.
        writeFile(path("take.OVW"), "upper-case extension");
        writeFile(path("a.b.ovw"), "two dots");
        writeFile(path("notes.txt"), "not a recording");
        writeFile(path(".hidden.ovw"), "hidden");
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    }

    QString path(const QString &name) const { return folder.filePath(name); }

    // Lets the engine write a genuine header from the given properties and then replaces the
    // creation date, which would otherwise differ from run to run.
    void createRecording(const QString &name, int tracks, int rate, const char *author,
                         bool protect)
    {
        OvWaveMultitrack recording(host);
        recording.setRecordingFileName(QFile::encodeName(path(name)).toStdString());
        recording.setNoOfTracks(tracks);
        recording.setSampleRate(rate);
        recording.setAuthor(author);
        recording.setProtectTab(protect);
        ASSERT_TRUE(recording.CreateFile());
        patch(path(name), dateOffset, &knownDate, sizeof knownDate); // little-endian machine
    }

    // Finds a widget by its object name and type. A wrong name records a failure and still returns
    // null to the caller.
    template<typename Widget> Widget *control(const char *name)
    {
        auto *widget = dialog->findChild<Widget *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Runs the entry with `whileShown` acting on the shown dialog. A dialog still open afterwards
    // is cancelled so that the entry returns; the result tells whether it was.
    bool run(
        Entry entry, const std::function<void()> &whileShown = [] {})
    {
        // The entry blocks until the dialog closes, so the work is queued first and runs from the
        // dialog's own event loop. Capturing locals by reference is sound because the entry
        // returns only after the timer's work has ended the dialog. An ASSERT inside whileShown
        // leaves only that function, and the dialog is still cancelled here.
        bool stayedOpen = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            whileShown();
            stayedOpen = dialog->isVisible();
            if (stayedOpen) {
                dialog->reject();
            }
        });
        (dialog.get()->*entry)();
        return stayedOpen;
    }

    FileDisplay *files() { return control<FileDisplay>("ViewFiles"); }

    // Reads the rows in the order they are displayed, so comparing the result also checks the
    // sorting.
    QStringList keys()
    {
        QStringList result;
        for (int row = 0; row < files()->count(); ++row) {
            result << files()->key(row);
        }
        return result;
    }

    // Looks the row up afresh on each call, since sorting or a new filter moves entries. A missing
    // key fails the test and gives -1.
    int rowOf(const QString &key)
    {
        const int row = static_cast<int>(keys().indexOf(key));
        EXPECT_GE(row, 0) << key.toStdString();
        return row;
    }

    // Delivers a move without buttons straight to the widget, leaving the real pointer alone.
    // sendEvent returns after the event is handled, so its effects can be checked on the next
    // line.
    void moveOver(QWidget *viewport, QPoint position)
    {
        QMouseEvent move(QEvent::MouseMove, position, viewport->mapToGlobal(position), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }

    // The tool tip the list has after the pointer rests on `key` in icon view.
    QString hoverText(const QString &key)
    {
        QListView *icons = files()->iconView();
        const QRect rect = icons->visualRect(files()->iconView()->model()->index(rowOf(key), 0));
        moveOver(icons->viewport(), rect.center());
        return files()->toolTip();
    }

    // Works on the icon view, so it is meant for a dialog that is not showing details.
    void clickEntry(const QString &key)
    {
        QListView *icons = files()->iconView();
        const QRect rect = icons->visualRect(icons->model()->index(rowOf(key), 0));
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Typing key by key passes through the box's key filter, as a user's input does; setText, used
    // in other tests, bypasses it.
    void retype(QLineEdit *box, const QString &text)
    {
        box->clear();
        QTest::keyClicks(box, text);
    }

    QTemporaryDir folder;
    QTemporaryDir configFolder;
    // Must come after configFolder, whose path it needs while it is being constructed.
    SettingsStore settings {configFolder.filePath(QStringLiteral("Tamrix.conf"))};
    ScriptedHost host;
    // Declared last so that it is built after the host and settings it is given and destroyed
    // before them.
    std::unique_ptr<fNewFile> dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
};

// One way of opening the dialog together with what it must then look like.
struct ModeCase
{
    const char *name;
    Entry entry;
    fNewFile::Mode mode;
    const char *windowTitle;
    const char *createCaption;
    const char *filesCaption;
    bool creating; // track, rate and title controls shown
    const char *filename;
    // Whether the box for all file types starts checked, which also decides if notes.txt is
    // listed.
    bool allTypes;
};

// Makes a failing case show its name; without it the test library would print the bytes of the
// struct.
void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileBrowserModes : public FileBrowser, public testing::WithParamInterface<ModeCase>
{
};

TEST_P(FileBrowserModes, ShowTheirCaptionsControlsAndFiles)
{
    const ModeCase &c = GetParam();
    // Nothing here closes the dialog, so run cancels it, which the last check of this test relies
    // on.
    run(c.entry, [&] {
        EXPECT_EQ(dialog->windowTitle(), QLatin1String(c.windowTitle));
        EXPECT_EQ(control<QPushButton>("cCreate")->text(), QLatin1String(c.createCaption));
        EXPECT_EQ(control<QLabel>("lFiles")->text(), QLatin1String(c.filesCaption));
        EXPECT_EQ(dialog->DialogMode(), c.mode);
        for (const char *name : {"fNoOfTracks", "fSampleRate", "tTitle", "lTitleCaption"}) {
            // A child widget counts as visible only while its window is shown, so this has to be
            // asked inside run.
            EXPECT_EQ(control<QWidget>(name)->isVisible(), c.creating) << name;
        }
        EXPECT_EQ(control<QLineEdit>("tFilename")->text(), QLatin1String(c.filename));
        EXPECT_EQ(control<QCheckBox>("cAllFileTypes")->isChecked(), c.allTypes);
        // Only the mixdown writes sound files; it says which names get which type.
        EXPECT_EQ(control<QLabel>("lMixTypes")->isVisible(), c.mode == fNewFile::MixdownFile);
        EXPECT_EQ(control<QLabel>("lMixTypes")->text(),
                  QStringLiteral("Name ending .wav, .flac, .ogg, .opus, .mp3: that type. Any other "
                                 "name: raw PCM."));
        // Listed in alphabetical order whatever the letter case; hidden files and folders never.
        const QStringList recordings {"a.b.ovw", "bad.ovw", "short.ovw", "song.ovw", "take.OVW"};
        const QStringList everything {"a.b.ovw",   "bad.ovw",  "notes.txt",
                                      "short.ovw", "song.ovw", "take.OVW"};
        // The two lists differ only by notes.txt; the hidden recording and the folder "sub" appear
        // in neither.
        EXPECT_EQ(keys(), c.allTypes ? everything : recordings);
    });
    EXPECT_TRUE(dialog->Cancel());
}

// Captions are compared character for character, spacing included: the first title has a space
// before its hyphen and the others do not.
INSTANTIATE_TEST_SUITE_P(
    Entries, FileBrowserModes,
    testing::Values(ModeCase {"New", &fNewFile::ShowNew, fNewFile::NewRecording,
                              "Tamrix - Create a new ovwave file and open it", "Create",
                              "OvWave files", true, "default.ovw", false},
                    ModeCase {"Open", &fNewFile::ShowOpen, fNewFile::OpenRecording,
                              "Tamrix- Find an existing ovwave file and open it", "Open",
                              "OvWave files", false, "default.ovw", false},
                    ModeCase {"Mixdown", &fNewFile::ShowMixdown, fNewFile::MixdownFile,
                              "Tamrix- Create a new mixdown file and write to it", "Create Mixdown",
                              "All files", false, "default.pcm", true},
                    ModeCase {"Browse", &fNewFile::ShowBrowse, fNewFile::BrowseRecordings,
                              "Tamrix- Browse for existing Ov Wave files", "Browse", "OvWave files",
                              false, "default.ovw", false}),
    [](const testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST_F(FileBrowser, ListsRecordingsWithTheirHeadersAndOtherFilesWithoutDetails)
{
    const QString date = DateTextFromSerial(knownDate);
    // Pins the date text to a value worked out without the tested function: day 45000 from 30
    // December 1899 is 15 March 2023, and .5 is noon. Later checks can then use the short form.
    ASSERT_EQ(
        date,
        QLocale().toString(QDateTime(QDate(2023, 3, 15), QTime(12, 0)), QLocale::ShortFormat));
    const QStringList none(5, QStringLiteral(" - "));
    struct Row
    {
        const char *key;
        const char *text;
        FileEntry::Icon icon;
        // Columns 1 to 5 in order: date, tracks, rate, protection, author.
        QStringList details;
    };
    // A name ending in a lower-case .ovw with no other dot is shown without its extension, even if
    // its header cannot be read. The other two keep their full names and get the other icon.
    const Row rows[] = {
        {"song.ovw", "song", FileEntry::Recording, {date, "4", "22050", "True", "Ann"}},
        // A damaged header is still shown as it reads.
        {"bad.ovw", "bad", FileEntry::Recording, {date, "2", "44100", "False", "Bob"}},
        {"short.ovw", "short", FileEntry::Recording, none},
        {"take.OVW", "take.OVW", FileEntry::OtherFile, none},
        {"a.b.ovw", "a.b.ovw", FileEntry::OtherFile, none},
    };
    run(&fNewFile::ShowOpen, [&] {
        for (const Row &r : rows) {
            const int row = rowOf(QLatin1String(r.key));
            EXPECT_EQ(files()->text(row, 0), QLatin1String(r.text)) << r.key;
            EXPECT_EQ(files()->icon(row), r.icon) << r.key;
            for (int column = 1; column <= 5; ++column) {
                // Column 0 is the name, so the details are shifted by one.
                EXPECT_EQ(files()->text(row, column), r.details.value(column - 1))
                    << r.key << " column " << column;
            }
        }
    });
}

TEST_F(FileBrowser, HoverTellsDetailsOrWhyAFileIsNotUsable)
{
    run(&fNewFile::ShowOpen, [&] {
        EXPECT_EQ(hoverText("song.ovw"),
                  QStringLiteral("Created: ") + DateTextFromSerial(knownDate)
                      + ", 4 Tracks, 22050Hz, Protected, Author: Ann");
        // Its header gives sensible tracks, rate and author; the pan entry of 33 alone makes it
        // unusable.
        EXPECT_EQ(hoverText("bad.ovw"), "Old version of, or corrupted, Ov Wave file");
        EXPECT_EQ(hoverText("short.ovw"), "Old version of, or corrupted, Ov Wave file");
        EXPECT_EQ(hoverText("take.OVW"), "Not a Ov Wave file");
        EXPECT_EQ(hoverText("a.b.ovw"), "Not a Ov Wave file");
        // What the pointer comes to rest on shows that text.
        QListView *icons = files()->iconView();
        const QPoint onEntry
            = icons->visualRect(icons->model()->index(rowOf("a.b.ovw"), 0)).center();
        // This is the event Qt sends once the pointer has rested. Sending it directly avoids
        // waiting for the delay, and QToolTip::text then gives what is on screen.
        QHelpEvent rest(QEvent::ToolTip, onEntry, icons->viewport()->mapToGlobal(onEntry));
        QCoreApplication::sendEvent(icons->viewport(), &rest);
        EXPECT_EQ(QToolTip::text(), "Not a Ov Wave file");

        QWidget *viewport = files()->iconView()->viewport();
        // Two pixels in from the bottom right corner, clear of the few entries, where the general
        // text has to return.
        moveOver(viewport, QPoint(viewport->width() - 2, viewport->height() - 2));
        EXPECT_EQ(files()->toolTip(), "File Display Window");

        // With details shown the pointer changes no tool tip.
        hoverText("take.OVW");
        // The hover just above left the text for take.OVW, so finding it unchanged after a move
        // over song.ovw shows that the table does not touch it.
        control<QCheckBox>("cFileDetails")->click();
        QTreeView *table = files()->detailsTable();
        const QRect rect = table->visualRect(table->model()->index(rowOf("song.ovw"), 0));
        moveOver(table->viewport(), rect.center());
        EXPECT_EQ(files()->toolTip(), "Not a Ov Wave file");
    });
}

TEST_F(FileBrowser, TitleAndFileNameDriveEachOtherUntilEmptied)
{
    run(&fNewFile::ShowNew, [&] {
        auto *title = control<QLineEdit>("tTitle");
        auto *name = control<QLineEdit>("tFilename");

        // The digit is accepted in the title but dropped from the name, and each word gets a
        // capital.
        QTest::keyClicks(title, "my song 2");
        EXPECT_EQ(name->text(), "MySong");
        EXPECT_TRUE(dialog->TitleDrivesName());
        retype(name, "Other");
        EXPECT_EQ(title->text(), "my song 2") << "the title leads while it holds text";
        EXPECT_FALSE(dialog->NameDrivesTitle());

        // Emptying the leading box gives up the lead, so the next box to be typed in can take it.
        title->clear();
        EXPECT_FALSE(dialog->TitleDrivesName());
        // Backwards, the extension is dropped and a space goes before each inner capital.
        retype(name, "MyFirstSong.ovw");
        EXPECT_EQ(title->text(), "My First Song");
        EXPECT_TRUE(dialog->NameDrivesTitle());
        retype(title, "changed");
        EXPECT_EQ(name->text(), "MyFirstSong.ovw") << "the name leads while it holds text";

        // The same release from the other side: the title, typed into next, leads again.
        name->clear();
        EXPECT_FALSE(dialog->NameDrivesTitle());
        retype(title, "again");
        EXPECT_EQ(name->text(), "Again");
    });
}

TEST_F(FileBrowser, ClickingAnEntryFillsTheFileName)
{
    run(&fNewFile::ShowNew, [&] {
        // The entry is shown as "song", and that text goes into the name box; the title follows
        // from it without gaining a capital.
        clickEntry("song.ovw");
        EXPECT_EQ(control<QLineEdit>("tFilename")->text(), "song");
        EXPECT_EQ(control<QLineEdit>("tTitle")->text(), "song");
    });
    // A fresh dialog keeps the text and lead left by the first part out of the second.
    dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
    run(&fNewFile::ShowMixdown, [&] {
        // This file is listed only because a mixdown starts with all types shown, and its
        // extension stays.
        clickEntry("notes.txt");
        EXPECT_EQ(control<QLineEdit>("tFilename")->text(), "notes.txt");
        clickEntry("song.ovw");
        control<QPushButton>("cCreate")->click();
    });
    // The name returned is "song", which no file in the folder has, so no overwrite question comes
    // up and the empty script is enough.
    EXPECT_FALSE(dialog->Cancel());
    EXPECT_EQ(dialog->Filename(), "song") << "a mixdown never gets an extension added";
}

TEST_F(FileBrowser, KeyFiltersDiscardCharactersTheBoxesDoNotTake)
{
    run(&fNewFile::ShowNew, [&] {
        auto *title = control<QLineEdit>("tTitle");
        auto *name = control<QLineEdit>("tFilename");
        // The box opens with default.ovw in it, which would otherwise mix with the typed text.
        name->clear();
        // The star, slash and hyphen are dropped, while the dot, space and digit stay.
        QTest::keyClicks(name, "a*b/c.d-e f9");
        EXPECT_EQ(name->text(), "abc.de f9");
        // Backspace reaches the filter as a key too and has to be let through, or nothing could be
        // corrected.
        QTest::keyClick(name, Qt::Key_Backspace);
        EXPECT_EQ(name->text(), "abc.de f");

        title->clear();
        // Unlike the file name, the title refuses the dot; the underscore goes as well.
        QTest::keyClicks(title, "x.y_z 7");
        // The accented letter is sent as the text of an unknown key, so the filter sees a
        // character outside plain A to Z.
        QTest::sendKeyEvent(QTest::Click, title, Qt::Key_unknown, QStringLiteral("é"),
                            Qt::NoModifier);
        EXPECT_EQ(title->text(), "xyz 7");
    });
}

// What is typed before confirming and what the caller should read afterwards.
struct ConfirmCase
{
    const char *name;
    Entry entry;
    const char *typedFilename; // nullptr: leave the box as the entry set it
    // Typed key by key, so that it can produce the file name; nullptr leaves the title alone.
    const char *typedTitle;
    const char *filename;
    const char *title;
};

void PrintTo(const ConfirmCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileBrowserConfirm : public FileBrowser, public testing::WithParamInterface<ConfirmCase>
{
};

TEST_P(FileBrowserConfirm, ReturnsTheNameTheCallerUses)
{
    const ConfirmCase &c = GetParam();
    // Both differ from the values used when nothing valid is stored, so the final checks show that
    // they came from the settings. They are returned in each mode here, even where the lists are
    // hidden.
    settings.save(SettingKeys::NoOfTracks, "6");
    settings.save(SettingKeys::SampleRate, "32000");
    const bool stayedOpen = run(c.entry, [&] {
        if (c.typedTitle) {
            // The title goes first because it rewrites the file name; a name set before it could
            // be lost.
            QTest::keyClicks(control<QLineEdit>("tTitle"), QString::fromUtf8(c.typedTitle));
        }
        if (c.typedFilename) {
            control<QLineEdit>("tFilename")->setText(QString::fromUtf8(c.typedFilename));
        }
        control<QPushButton>("cCreate")->click();
    });
    EXPECT_FALSE(stayedOpen);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(dialog->Cancel());
    EXPECT_EQ(dialog->Filename(), QString::fromUtf8(c.filename));
    EXPECT_EQ(dialog->Title(), QString::fromUtf8(c.title));
    // The folder comes back in its cleaned form, so the expected path is cleaned as well.
    EXPECT_EQ(dialog->Dirname(), QDir::cleanPath(folder.path()));
    EXPECT_EQ(dialog->NoOfTracks(), 6);
    EXPECT_EQ(dialog->SampleRate(), 32000);
}

// Opening cuts the name at its first dot, trims it and adds .ovw: "take.two.wav" becomes
// "take.ovw", and "  song .ovw" loses the space before the dot too. A mixdown is only trimmed, and
// its title is the part before the dot.
INSTANTIATE_TEST_SUITE_P(
    Results, FileBrowserConfirm,
    testing::Values(ConfirmCase {"NewFromTitle", &fNewFile::ShowNew, nullptr, "my song",
                                 "MySong.ovw", "my song"},
                    ConfirmCase {"NewTitleTrimmed", &fNewFile::ShowNew, nullptr, "  new take  ",
                                 "NewTake.ovw", "new take"},
                    ConfirmCase {"OpenReplacesExtension", &fNewFile::ShowOpen, "take.two.wav",
                                 nullptr, "take.ovw", "take"},
                    ConfirmCase {"OpenTrimsName", &fNewFile::ShowOpen, "  song .ovw", nullptr,
                                 "song.ovw", "song"},
                    ConfirmCase {"MixdownAsTyped", &fNewFile::ShowMixdown, "  mix.raw  ", nullptr,
                                 "mix.raw", "mix"},
                    ConfirmCase {"MixdownDefault", &fNewFile::ShowMixdown, nullptr, nullptr,
                                 "default.pcm", "default"}),
    [](const testing::TestParamInfo<ConfirmCase> &info) { return std::string(info.param.name); });

TEST_F(FileBrowser, ReplacingAFileAsksFirst)
{
    struct Case
    {
        const char *name;
        Entry entry;
        const char *typed;
        bool asks;
    };
    const Case cases[] = {
        {"new", &fNewFile::ShowNew, "song", true},
        {"mixdown", &fNewFile::ShowMixdown, "notes.txt", true},
        {"open", &fNewFile::ShowOpen, "song", false},
        {"new, no such file", &fNewFile::ShowNew, "fresh", false},
    };
    for (const Case &c : cases) {
        // Both answers run even for cases that ask nothing, where the outcome must be the same.
        for (const MessageResult answer : {MessageResult::No, MessageResult::Yes}) {
            SCOPED_TRACE(std::string(c.name) + (answer == MessageResult::Yes ? ", yes" : ", no"));
            dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
            host.messages.clear();
            // Exactly one answer is supplied, so a second question would fail the test inside the
            // host.
            host.answers = {answer};
            const bool stayedOpen = run(c.entry, [&] {
                control<QLineEdit>("tFilename")->setText(QLatin1String(c.typed));
                control<QPushButton>("cCreate")->click();
            });
            // Without a question the dialog closes at once and the scripted answer is left over,
            // so it is thrown away.
            if (!c.asks) {
                EXPECT_TRUE(host.messages.empty());
                EXPECT_FALSE(stayedOpen);
                host.answers.clear();
                continue;
            }
            ASSERT_EQ(host.messages.size(), 1u);
            // A new recording's name gets its extension before the question is worded; a mixdown
            // is asked about as typed.
            const QString filename
                = c.entry == &fNewFile::ShowMixdown ? QString(c.typed) : QString(c.typed) + ".ovw";
            // Only the first line is compared, because a new recording's question goes on to
            // describe the file being replaced.
            EXPECT_EQ(QString::fromStdString(host.messages[0]).section(QLatin1Char('\n'), 0, 0),
                      "File " + filename + " already exists - overwrite?");
            // No leaves the dialog open for another name, and it is run that then cancels it; Yes
            // closes it as confirmed.
            EXPECT_EQ(stayedOpen, answer == MessageResult::No);
            EXPECT_EQ(dialog->Cancel(), answer == MessageResult::No);
        }
    }
}

// Before a new recording replaces a file the question says what goes: the length of the
// recording there, or the size of a file that is none, and whether Undo brings it back.
TEST_F(FileBrowser, ANewRecordingOverAFileSaysWhatItReplacesAndWhetherThatCanBeUndone)
{
    createRecording("take.ovw", 2, 22050, "Ann", false);
    // A frame is two samples of two bytes, so 33075 frames at 22050 Hz last 1.5 s. The file has
    // 3000 + 132300 = 135300 bytes, which is 132.1 KiB.
    QFile(path("take.ovw")).resize(3000 + 33075 * 4); // 1.5 s of two tracks
    const QString undoable
        = QStringLiteral("Overwriting it can be undone: Undo (Ctrl+Z) brings it back.");
    const struct
    {
        const char *typed;
        // Kept as text, the way the setting is stored; "0" is the budget called Off in the
        // message.
        const char *budgetMiB;
        QString said;
    } cases[] = {
        {"take", "2048",
         QStringLiteral("It holds a recording of 00:01.50 on 2 tracks (132.1 KiB).\n") + undoable},
        {"take", "0",
         QStringLiteral(
             "It holds a recording of 00:01.50 on 2 tracks (132.1 KiB).\nThe undo budget "
             "in Options is Off, so overwriting it cannot be undone.")},
        {"short", "2048",
         QStringLiteral("It holds 22 bytes and is not a recording that can be opened.\n")
             + undoable},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + ", budget " + c.budgetMiB);
        settings.save(SettingKeys::UndoBudget, QLatin1String(c.budgetMiB));
        // Made after the setting is saved, so that each case runs with its own budget.
        dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
        host.messages.clear();
        // Answering No leaves the file as it is for the next case.
        host.answers = {MessageResult::No};
        run(&fNewFile::ShowNew, [&] {
            control<QLineEdit>("tFilename")->setText(QLatin1String(c.typed));
            control<QPushButton>("cCreate")->click();
        });
        ASSERT_EQ(host.messages.size(), 1u);
        // The whole text is compared here: the question, a blank line, then what is lost and
        // whether it can be undone.
        EXPECT_EQ(QString::fromStdString(host.messages[0]),
                  QStringLiteral("File ") + QLatin1String(c.typed)
                      + QStringLiteral(".ovw already exists - overwrite?\n\n") + c.said);
    }
}

TEST_F(FileBrowser, AnEmptyNameIsRefusedWithAMessage)
{
    // With a new or opened recording nothing but blanks stands before the first dot, so the name
    // is empty once trimmed. A mixdown keeps its extension, so only blanks alone count as empty
    // there.
    const std::pair<Entry, const char *> cases[] = {{&fNewFile::ShowNew, "  .ovw"},
                                                    {&fNewFile::ShowOpen, ".wav"},
                                                    {&fNewFile::ShowMixdown, "   "}};
    for (const auto &[entry, typed] : cases) {
        SCOPED_TRACE(typed);
        dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
        host.messages.clear();
        const bool stayedOpen = run(entry, [&] {
            control<QLineEdit>("tFilename")->setText(QLatin1String(typed));
            control<QPushButton>("cCreate")->click();
        });
        // The notice takes only an Ok, so no answer is scripted, and the dialog stays open for a
        // correction until run cancels it.
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "Please enter a file name.");
        EXPECT_TRUE(dialog->Cancel());
    }
}

// Enter and a double-click on a file confirm, as in every file dialog; Cancel, Escape and the
// frame's close button cancel.
TEST_F(FileBrowser, EnterAndDoubleClickConfirmCancelAndEscapeCancel)
{
    struct Way
    {
        const char *name;
        Entry entry;
        // Called while the dialog is shown. The functions look the dialog up when called, so they
        // reach the new one made for each case.
        std::function<void()> act;
        const char *filename; // nullptr: cancelled
    };
    // Takes the common base class so that the same gesture serves the icons and the table.
    const auto doubleClick = [this](QAbstractItemView *view) {
        const QRect rect = view->visualRect(view->model()->index(rowOf("song.ovw"), 0));
        // What a mouse sends: a click, then a second press that arrives as a double-click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rect.center());
    };
    const Way ways[] = {
        {"Cancel", &fNewFile::ShowNew, [&] { control<QPushButton>("cCancel")->click(); }, nullptr},
        {"Escape", &fNewFile::ShowOpen, [&] { QTest::keyClick(dialog.get(), Qt::Key_Escape); },
         nullptr},
        {"frame", &fNewFile::ShowOpen, [&] { dialog->close(); }, nullptr},
        {"Return in the title", &fNewFile::ShowNew,
         [&] { QTest::keyClick(control<QLineEdit>("tTitle"), Qt::Key_Return); }, "Kept.ovw"},
        {"Enter in the name", &fNewFile::ShowOpen,
         [&] {
             // Replaces the suggested default.ovw, which Enter would otherwise confirm.
             retype(control<QLineEdit>("tFilename"), "song");
             QTest::keyClick(control<QLineEdit>("tFilename"), Qt::Key_Enter);
         },
         "song.ovw"},
        {"double-click an icon", &fNewFile::ShowOpen, [&] { doubleClick(files()->iconView()); },
         "song.ovw"},
        {"double-click a row", &fNewFile::ShowOpen,
         [&] {
             // The table has to be brought up first, as the dialog starts with icons.
             control<QCheckBox>("cFileDetails")->click();
             doubleClick(files()->detailsTable());
         },
         "song.ovw"},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
        const bool stayedOpen = run(way.entry, [&] {
            // Gives the new recording a title, from which "Kept.ovw" follows. It is typed before
            // Cancel as well, to show that nothing of it is returned.
            if (way.entry == &fNewFile::ShowNew) {
                QTest::keyClicks(control<QLineEdit>("tTitle"), "kept");
            }
            way.act();
        });
        EXPECT_FALSE(stayedOpen);
        EXPECT_EQ(dialog->Cancel(), way.filename == nullptr);
        // After a cancel the caller reads an empty name, whatever the box held.
        EXPECT_EQ(dialog->Filename(), way.filename ? QString::fromLatin1(way.filename) : QString());
    }
    EXPECT_TRUE(host.messages.empty());
}

// In the font the dialog is made with, and in a desktop's larger one.
TEST_F(FileBrowser, EveryCaptionOfTheConfirmButtonShowsWhole)
{
    // 0 leaves the dialog's font alone, and 13 is set as a point size before the dialog is shown.
    for (const int points : {0, 13}) {
        for (const Entry entry : {&fNewFile::ShowNew, &fNewFile::ShowOpen, &fNewFile::ShowMixdown,
                                  &fNewFile::ShowBrowse}) {
            dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
            if (points > 0) {
                QFont font = dialog->font();
                font.setPointSize(points);
                dialog->setFont(font);
            }
            run(entry, [&] {
                const QPushButton &confirm = *control<QPushButton>("cCreate");
                // Measured while the dialog is shown, when the button has its final size and the
                // caption of that mode.
                EXPECT_TRUE(showsWholeText(confirm)) << confirm.text().toStdString() << points;
                const QLineEdit &name = *control<QLineEdit>("tFilename");
                // Guards the other direction: a button widened for its caption must still begin to
                // the right of the name box.
                EXPECT_LT(name.geometry().right(), confirm.x()) << "the buttons cover the name";
            });
        }
    }
}

TEST_F(FileBrowser, StoredDefaultsChooseTrackCountAndRate)
{
    struct Case
    {
        const char *tracks;
        const char *rate;
        int expectedTracks;
        int expectedRate;
    };
    // Values that are not offered leave the lists on their last entries; a rate that is no number
    // reads as the new-file default, 44100 Hz.
    const Case cases[] = {{"3", "11025", 3, 11025},
                          {"2", "48000", 2, 48000},
                          {"9", "96000", 8, 48000},
                          {"x", "", 8, 44100}};
    for (const Case &c : cases) {
        settings.save(SettingKeys::NoOfTracks, c.tracks);
        settings.save(SettingKeys::SampleRate, c.rate);
        // The settings change with each case, so a new dialog is made to read them.
        dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
        run(&fNewFile::ShowNew, [&] {
            const auto *tracks = control<QComboBox>("cNoOfTracks");
            const auto *rates = control<QComboBox>("cSampleRate");
            // The lists offer 8 track counts and 5 rates, with 8 and 48000 last; that is where 9
            // tracks and 96000 Hz end up.
            EXPECT_EQ(tracks->count(), 8);
            EXPECT_EQ(rates->count(), 5);
            EXPECT_EQ(tracks->currentText().toInt(), c.expectedTracks);
            EXPECT_EQ(rates->currentText().toInt(), c.expectedRate);
            // No file has this name, so confirming asks nothing and the caller's values can be
            // read below.
            control<QLineEdit>("tFilename")->setText("fresh");
            control<QPushButton>("cCreate")->click();
        });
        EXPECT_EQ(dialog->NoOfTracks(), c.expectedTracks) << c.tracks;
        EXPECT_EQ(dialog->SampleRate(), c.expectedRate) << c.rate;
    }
}

TEST_F(FileBrowser, KeepsTheFolderAndTheDetailsChoice)
{
    run(&fNewFile::ShowOpen, [&] {
        auto *details = control<QCheckBox>("cFileDetails");
        // Each click has to reach the settings at once, not when the dialog closes.
        details->click();
        EXPECT_TRUE(files()->detailsView());
        EXPECT_EQ(settings.get(SettingKeys::FileDetails, ""), "True");
        details->click();
        EXPECT_FALSE(files()->detailsView());
        EXPECT_EQ(settings.get(SettingKeys::FileDetails, ""), "False");
        // A third click leaves the details on, which is the state the second dialog must start
        // with.
        details->click();

        auto *folders = control<DirectoryList>("Dir1");
        ASSERT_TRUE(folders->setPath(path("sub")));
        EXPECT_EQ(settings.get(SettingKeys::Directory, ""), QDir::cleanPath(path("sub")));
        EXPECT_EQ(files()->count(), 0);
        // Written while the empty folder is on show. Going up and back makes the list read the
        // folder again, and the new file then appears.
        writeFile(path("sub/inner.ovw"), "x");
        ASSERT_TRUE(folders->setPath(folder.path()));
        ASSERT_TRUE(folders->setPath(path("sub")));
        EXPECT_EQ(keys(), QStringList {"inner.ovw"});
    });
    EXPECT_TRUE(dialog->Cancel()) << "kept even though the dialog was cancelled";

    // Shares only the settings with the first dialog, so whatever it restores was stored there.
    dialog = std::make_unique<fNewFile>(host, settings, QDir::homePath());
    run(&fNewFile::ShowOpen, [&] {
        EXPECT_TRUE(control<QCheckBox>("cFileDetails")->isChecked());
        EXPECT_TRUE(files()->detailsView());
        EXPECT_EQ(control<DirectoryList>("Dir1")->path(), QDir::cleanPath(path("sub")));
        control<QPushButton>("cCreate")->click();
    });
    EXPECT_EQ(dialog->Dirname(), QDir::cleanPath(path("sub")));
}

TEST_F(FileBrowser, EnterInTheFolderListOpensAFolderAndLeavesTheDialogOpen)
{
    const bool stayedOpen = run(&fNewFile::ShowOpen, [&] {
        auto *folders = control<DirectoryList>("Dir1");
        // The folders form a tree, so the search has to go below its top level.
        const auto found = folders->findItems("sub", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        folders->setCurrentItem(found.first());
        // The key must be used up by the list; if it went on to the dialog it would confirm and
        // close it.
        QTest::keyClick(folders, Qt::Key_Return);
        EXPECT_EQ(folders->path(), QDir::cleanPath(path("sub")));
    });
    EXPECT_TRUE(stayedOpen);
}

TEST_F(FileBrowser, AFolderThatHasGoneLeavesTheListsWhereTheyWere)
{
    // This folder is never created, so the stored path leads nowhere.
    settings.save(SettingKeys::Directory, path("gone"));
    run(&fNewFile::ShowOpen, [&] {
        // The lists fall back to the program's current folder, and confirming returns that one.
        EXPECT_EQ(control<DirectoryList>("Dir1")->path(), QDir::cleanPath(QDir::currentPath()));
        control<QPushButton>("cCreate")->click();
    });
    EXPECT_EQ(settings.get(SettingKeys::Directory, ""), path("gone"))
        << "opening the dialog stores nothing";
    EXPECT_EQ(dialog->Dirname(), QDir::cleanPath(QDir::currentPath()));
}

TEST_F(FileBrowser, ColumnHeaderSortsAndTheOrderHolds)
{
    // A third readable recording, with one track, makes the expected order differ from the order
    // by name.
    createRecording("zeta.ovw", 1, 11025, "Cy", false);
    run(&fNewFile::ShowOpen, [&] {
        control<QCheckBox>("cFileDetails")->click();
        QHeaderView *header = files()->detailsTable()->header();
        // Aims a few pixels into the header of column 2, the track count, at half its height.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 4, header->height() / 2));
        EXPECT_EQ(files()->sortColumn(), 2);
        // " - " sorts before digits; then by the track count's text.
        QStringList tracks;
        for (int row = 0; row < files()->count(); ++row) {
            tracks << files()->text(row, 2);
        }
        // The three dashes are the short file and the two treated as other files; then come zeta,
        // bad and song.
        EXPECT_EQ(tracks, QStringList({" - ", " - ", " - ", "1", "2", "4"}));
        // This fills the list again with notes.txt added. Sorted by name, zeta would now be last;
        // song with its 4 tracks stays there only if the chosen column still rules.
        control<QCheckBox>("cAllFileTypes")->click();
        EXPECT_EQ(files()->text(files()->count() - 1, 0), "song");
    });
}

TEST_F(FileBrowser, PointerOverTheFoldersMakesTheirListTaller)
{
    run(&fNewFile::ShowOpen, [&] {
        auto *folders = control<DirectoryList>("Dir1");
        auto *caption = control<QLabel>("lFiles");
        const auto px = [&](int twips) { return twipsToPixels(twips, dialog.get()); };
        // The folder list grows from 1215 to 2340 twips and the file list gives way. Its bottom
        // edge stays put: 3540 + 2025 and 2400 + 3165 are both 5565.
        moveOver(folders->viewport(), QPoint(5, 5));
        EXPECT_EQ(folders->height(), px(2340));
        EXPECT_EQ(caption->y(), px(3300));
        EXPECT_EQ(files()->geometry(), QRect(files()->x(), px(3540), files()->width(), px(2025)));
        // Moving over another control has to restore the first layout.
        moveOver(control<QLineEdit>("tFilename"), QPoint(2, 2));
        EXPECT_EQ(folders->height(), px(1215));
        EXPECT_EQ(caption->y(), px(2130));
        EXPECT_EQ(files()->geometry(), QRect(files()->x(), px(2400), files()->width(), px(3165)));
    });
}

TEST(FileBrowserDrives, AreRootHomeAndMountsThatHoldFiles)
{
    // Lines in the form of the system's mount table: device, mount point, type, options. A space
    // inside a path is written as \040 and has to be decoded, and the last line has too few fields
    // to be used.
    const QByteArray mounts = "/dev/sda2 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "sysfs /sys sysfs rw 0 0\n"
                              "tmpfs /run/user/1000 tmpfs rw 0 0\n"
                              "tmpfs /tmp tmpfs rw 0 0\n"
                              "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                              "/dev/sda3 /home ext4 rw 0 0\n"
                              "/dev/sdb1 /media/ann/My\\040Disk vfat rw 0 0\n"
                              "server:/music /mnt/music nfs4 rw 0 0\n"
                              "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
                              "/dev/sdc1 /run/media/usb ext4 rw 0 0\n"
                              "truncated line\n";
    // The root and the home folder lead, the latter without its trailing slash, and the other
    // mounts follow in table order. The root is not repeated although it is mounted too, and the
    // proc, sysfs, tmpfs, squashfs and cgroup2 entries are left out.
    EXPECT_EQ(DriveList::drivePaths(mounts, "/home/ann/"),
              QStringList({"/", "/home/ann", "/home", "/media/ann/My Disk", "/mnt/music",
                           "/run/media/usb"}));
}

TEST(FileBrowserDrives, ChooseTheMostSpecificDriveAndFollowIt)
{
    // Uses the mounts of the machine running the test, so only the root and the home folder can be
    // counted on.
    const QStringList drives = DriveList::drivePaths();
    ASSERT_GE(drives.size(), 2);
    EXPECT_EQ(drives.first(), "/");
    EXPECT_TRUE(drives.contains(QDir::cleanPath(QDir::homePath())));

    DriveList list;
    EXPECT_FALSE(list.setDrive("relative/path"));
    // The root is a prefix of this path as well; the longer match, the home folder, must win.
    ASSERT_TRUE(list.setDrive(QDir::homePath() + "/music"));
    EXPECT_EQ(list.drive(), QDir::cleanPath(QDir::homePath()));
    ASSERT_TRUE(list.setDrive("/"));
    EXPECT_EQ(list.drive(), "/");
}

TEST_F(FileBrowser, ChoosingADriveShowsItsRoot)
{
    run(&fNewFile::ShowOpen, [&] {
        auto *drives = control<DriveList>("Drive1");
        auto *folders = control<DirectoryList>("Dir1");
        const QString home = QDir::cleanPath(QDir::homePath());
        // The entry is found by the path stored as its data, not by its visible text. Selecting it
        // moves the folder list before the next line runs.
        drives->setCurrentIndex(drives->findData(home));
        EXPECT_EQ(folders->path(), home);
        drives->setCurrentIndex(drives->findData(QStringLiteral("/")));
        EXPECT_EQ(folders->path(), "/");
        control<QPushButton>("cCreate")->click();
    });
    // Removing a trailing slash, right for other folders, would leave an empty path here.
    EXPECT_EQ(dialog->Dirname(), "/") << "the root keeps its slash";
    EXPECT_EQ(settings.get(SettingKeys::Directory, ""), "/");
}

} // namespace
