// The file browser's handlers: settings, the file list, the pointer over the lists, the key
// filters, and the title and file name boxes generating each other.

#include "dialogs/fNewFile.h"
#include "dialogs/fNewFileDirectories.h"
#include "dialogs/fNewFileNames.h"
#include "dialogs/fNewFileView.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/SettingsStore.h"
#include "settings/TitleFromFileName.h"
#include "util/OvGen.h"
#include "util/Twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeView>

namespace {

// Heights of Dir1 in twips. There is no separate flag for the layout: ExpandDirectoryList and
// CollapseDirectoryList tell the current state by comparing Dir1's height with these, so nothing
// else may resize it to a value in between.
constexpr int collapsedDirectoryHeight = 1215;
constexpr int expandedDirectoryHeight = 2340;

} // namespace

// Needs the controls to exist already, and should run once, since a second run would connect every
// handler twice.
void fNewFile::connectControls()
{
    connect(cNoOfTracks, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing a combo box reports index -1; the last real choice is then kept instead of
        // becoming 0.
        if (index >= 0) {
            m_noOfTracks = cNoOfTracks->itemText(index).toInt();
        }
    });
    connect(cSampleRate, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            m_sampleRate = cSampleRate->itemText(index).toInt();
        }
    });
    connect(Drive1, &QComboBox::currentIndexChanged, this, &fNewFile::driveChanged);
    connect(Dir1, &DirectoryList::pathChanged, this, &fNewFile::directoryChanged);
    connect(cAllFileTypes, &QCheckBox::toggled, this, &fNewFile::allFileTypesClicked);
    connect(cFileDetails, &QCheckBox::toggled, this, &fNewFile::fileDetailsClicked);
    connect(tTitle, &QLineEdit::textChanged, this, &fNewFile::titleChanged);
    connect(tFilename, &QLineEdit::textChanged, this, &fNewFile::filenameChanged);
    connect(ViewFiles, &FileDisplay::entryClicked, tFilename, &QLineEdit::setText);
    connect(ViewFiles, &FileDisplay::entryDoubleClicked, this, [this](const QString &text) {
        // The name has to be in the box before confirm runs. Setting it also goes through
        // filenameChanged, as typing does, so it can generate a title.
        tFilename->setText(text);
        confirm();
    });
    connect(cCreate, &QPushButton::clicked, this, &fNewFile::confirm);
    connect(cCancel, &QPushButton::clicked, this, &fNewFile::reject);

    tTitle->installEventFilter(this);
    tFilename->installEventFilter(this);
    // Scroll areas receive the mouse on their viewport, so the filter goes there and not on the
    // list itself.
    Dir1->viewport()->installEventFilter(this);
    ViewFiles->iconView()->viewport()->installEventFilter(this);
    ViewFiles->detailsTable()->viewport()->installEventFilter(this);
    for (QWidget *widget :
         {static_cast<QWidget *>(this), Dir1->viewport(), ViewFiles->iconView()->viewport(),
          ViewFiles->detailsTable()->viewport(), static_cast<QWidget *>(tFilename)}) {
        // Without tracking, Qt sends moves only while a button is held, and the layout would not
        // follow a pointer that merely passes over.
        widget->setMouseTracking(true);
    }
}

void fNewFile::LoadDialogSettings()
{
    OvGen::SelectItemInListBox(cSampleRate,
                               QString::number(m_settings.readInt(
                                   SettingKeys::SampleRate, ReaderDefaults::SampleRateNewFile)),
                               -1);
    OvGen::SelectItemInListBox(
        cNoOfTracks,
        QString::number(m_settings.readInt(SettingKeys::NoOfTracks, ReaderDefaults::NoOfTracks)),
        -1);

    // Held until the end so that the steps below do not act as user changes: driveChanged will not
    // send Dir1 to the drive's own folder, and directoryChanged will neither save the folder nor
    // fill the list. That is why m_files is given the folder separately, and why the file list
    // still has to be filled afterwards.
    QScopedValueRollback<bool> updating(m_updating, true);
    // Each step on its own: a folder that has gone leaves the lists where they are.
    const QString directory = m_settings.get(SettingKeys::Directory, m_programDirectory);
    Drive1->setDrive(directory);
    Dir1->setPath(directory);
    m_files.setPath(directory);
    // fileDetailsClicked ignores m_updating, so when this changes the box the view switches with
    // it.
    cFileDetails->setChecked(
        m_settings.readBool(SettingKeys::FileDetails, ReaderDefaults::FileDetails));
}

void fNewFile::FillFileList()
{
    OvWaveMultitrack scratch(m_host);
    QList<FileEntry> entries;
    for (const QString &name : m_files.files()) {
        entries.append(describeFile(scratch, m_files.path(), name));
    }
    ViewFiles->setEntries(entries);
}

void fNewFile::driveChanged()
{
    // Only a choice made by the user moves the directory list; the change then comes back through
    // directoryChanged, which saves the folder and refills the files.
    if (!m_updating) {
        Dir1->setPath(Drive1->drive());
    }
}

void fNewFile::directoryChanged(const QString &path)
{
    // Folders above a mount point belong to another drive; the drive list follows in silence.
    {
        // Going up from a mount at /mnt/disk to /mnt changes the drive to "/". Unguarded,
        // driveChanged would then send the directory list on to "/" and the user could never stop
        // at /mnt. The rollback restores the earlier value, so the test below still sees true when
        // LoadDialogSettings is the caller.
        QScopedValueRollback<bool> updating(m_updating, true);
        Drive1->setDrive(path);
    }
    if (m_updating) {
        return;
    }
    m_settings.save(SettingKeys::Directory, path);
    if (m_files.path() != path && m_files.setPath(path)) {
        FillFileList();
    }
}

void fNewFile::allFileTypesClicked(bool ticked)
{
    if (m_updating) {
        return;
    }
    m_files.setPattern(ticked ? QStringLiteral("*.*") : QStringLiteral("*.ovw"));
    FillFileList();
}

void fNewFile::fileDetailsClicked(bool ticked)
{
    ViewFiles->setDetailsView(ticked);
    m_settings.saveBool(SettingKeys::FileDetails, ticked);
}

void fNewFile::titleChanged(const QString &text)
{
    if (m_updating) {
        return;
    }
    // Whichever box is typed in first leads, and neither handler claims the lead while the other
    // box has it. Typing "my first song" here writes "MyFirstSong" as the name; a later edit of
    // the name leaves the title alone. Emptying the leading box gives up the lead.
    if (text.trimmed().isEmpty()) {
        m_titleDrivesName = false;
    } else if (!m_nameDrivesTitle) {
        m_titleDrivesName = true;
        QScopedValueRollback<bool> updating(m_updating, true);
        tFilename->setText(FilenameFromTitle(text));
    }
}

void fNewFile::filenameChanged(const QString &text)
{
    if (m_updating) {
        return;
    }
    if (text.trimmed().isEmpty()) {
        m_nameDrivesTitle = false;
    } else if (!m_titleDrivesName) {
        m_nameDrivesTitle = true;
        // Keeps titleChanged from answering this change and rewriting the name being typed.
        QScopedValueRollback<bool> updating(m_updating, true);
        tTitle->setText(TitleFromFileName(text));
    }
}

void fNewFile::ExpandDirectoryList()
{
    // Called for every mouse move over the list, so it returns at once when already expanded.
    if (Dir1->height() == twipsToPixels(expandedDirectoryHeight, this)) {
        return;
    }
    Dir1->resize(Dir1->width(), twipsToPixels(expandedDirectoryHeight, this));
    lFiles->move(lFiles->x(), twipsToPixels(3300, this));
    // The file list gives up at the top what the directory list gains: 3540 + 2025 and the
    // collapsed 2400 + 3165 both end at 5565 twips, so the controls below stay put.
    ViewFiles->setGeometry(ViewFiles->x(), twipsToPixels(3540, this), ViewFiles->width(),
                           twipsToPixels(2025, this));
}

void fNewFile::CollapseDirectoryList()
{
    if (Dir1->height() == twipsToPixels(collapsedDirectoryHeight, this)) {
        return;
    }
    Dir1->resize(Dir1->width(), twipsToPixels(collapsedDirectoryHeight, this));
    ViewFiles->setGeometry(ViewFiles->x(), twipsToPixels(2400, this), ViewFiles->width(),
                           twipsToPixels(3165, this));
    lFiles->move(lFiles->x(), twipsToPixels(2130, this));
}

void fNewFile::viewFilesMouseMove(QPoint position)
{
    CollapseDirectoryList();
    // The tip with the header's details is for the icon view; the table returns before any header
    // is read.
    if (ViewFiles->detailsView()) {
        return;
    }
    const QString key = ViewFiles->keyAt(position);
    ViewFiles->setToolTip(key.isEmpty() ? QStringLiteral("File Display Window")
                                        : fileHoverText(m_host, m_files.path(), key));
}

// Only characters are filtered: keys that edit or move (Backspace, Delete, arrows, Tab, the
// Ctrl shortcuts) carry no printable text and go through.
bool fNewFile::filterKey(QLineEdit *box, QKeyEvent *event) const
{
    const auto filter = box == tTitle ? FilterTitleKey : FilterFilenameKey;
    // A key can carry several characters, and one that is refused discards the whole key press.
    // "." passes for the name but not for the title.
    for (const QChar c : event->text()) {
        if (c.isPrint() && filter(c.unicode()) == 0) {
            return true;
        }
    }
    return false;
}

bool fNewFile::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == tTitle || watched == tFilename)) {
        // Returning true stops the key from reaching the box. Mouse moves, by contrast, are only
        // observed and passed on.
        return filterKey(static_cast<QLineEdit *>(watched), static_cast<QKeyEvent *>(event));
    }
    if (event->type() == QEvent::MouseMove) {
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (watched == Dir1->viewport()) {
            ExpandDirectoryList();
        } else if (watched == tFilename) {
            CollapseDirectoryList();
        } else if (watched == ViewFiles->iconView()->viewport()
                   || watched == ViewFiles->detailsTable()->viewport()) {
            viewFilesMouseMove(position);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Moves over the dialog's own surface come here without the event filter's help, and collapse the
// directory list once the pointer has left it.
void fNewFile::mouseMoveEvent(QMouseEvent *event)
{
    CollapseDirectoryList();
    QDialog::mouseMoveEvent(event);
}
