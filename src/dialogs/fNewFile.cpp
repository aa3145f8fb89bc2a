// The file browser's construction, its entries and its two ways out. The handlers of the lists
// and boxes are in fNewFileHandlers.cpp.

#include "dialogs/fNewFile.h"

#include "dialogs/DialogLayout.h"
#include "dialogs/fNewFileDirectories.h"
#include "dialogs/fNewFileFiles.h"
#include "dialogs/fNewFileLists.h"
#include "dialogs/fNewFileMixTypes.h"
#include "dialogs/fNewFileView.h"
#include "engine/EngineHost.h"
#include "settings/UndoSettings.h"
#include "util/OvGen.h"
#include "util/Twips.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

// The pointers refer to string literals, which live as long as the program, so the struct can be
// copied and returned freely.
struct ModeTexts
{
    const char *pattern;
    const char *filesCaption;
    const char *windowCaption; // follows the application title directly
    const char *createCaption;
};

// BrowseRecordings leaves the switch for the return at the end, which also gives the function a
// result on every path. There is no default case, so a compiler can warn when a mode is added
// without its texts.
ModeTexts textsFor(fNewFile::Mode mode)
{
    switch (mode) {
    case fNewFile::NewRecording:
        return {"*.ovw", "OvWave files", " - Create a new ovwave file and open it", "Create"};
    case fNewFile::OpenRecording:
        return {"*.ovw", "OvWave files", "- Find an existing ovwave file and open it", "Open"};
    case fNewFile::MixdownFile:
        return {"*.*", "All files", "- Create a new mixdown file and write to it",
                "Create Mixdown"};
    case fNewFile::BrowseRecordings:
        break;
    }
    return {"*.ovw", "OvWave files", "- Browse for existing Ov Wave files", "Browse"};
}

} // namespace

fNewFile::fNewFile(EngineHost &host, SettingsStore &settings, const QString &programDirectory,
                   QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , m_host(host)
    , m_settings(settings)
    , m_programDirectory(programDirectory)
{
    setObjectName(QStringLiteral("fNewFile"));
    setModal(true);
    // The controls must exist first, since the calls after this one use their pointers.
    createControls();
    placeControls();
    connectControls();
    FillTrackCountList(cNoOfTracks);
    FillSampleRateList(cSampleRate);
    {
        // Until a stored folder says otherwise, the lists start where the program was started
        // from; nothing the user chose, so nothing to save.
        QScopedValueRollback<bool> updating(m_updating, true);
        Dir1->setPath(QDir::currentPath());
        m_files.setPath(QDir::currentPath());
        Drive1->setDrive(Dir1->path());
    }
    OvGen::CentreForm(this);
}

fNewFile::~fNewFile() = default;

void fNewFile::createControls()
{
    Drive1 = named(new DriveList(this), "Drive1");
    Label3 = named(new QLabel(QStringLiteral("Directory Path"), this), "Label3");
    Dir1 = named(new DirectoryList(this), "Dir1");
    lFiles = named(new QLabel(QStringLiteral("Ovwave Files"), this), "lFiles");
    ViewFiles = named(new FileDisplay(this), "ViewFiles");
    ViewFiles->setToolTip(QStringLiteral("File Display Window"));
    cAllFileTypes
        = named(new QCheckBox(QStringLiteral("Show all file types"), this), "cAllFileTypes");
    cAllFileTypes->setToolTip(QStringLiteral("Shows all file types, not just OvWave files"));
    cFileDetails = named(new QCheckBox(QStringLiteral("Show file details"), this), "cFileDetails");
    cFileDetails->setToolTip(QStringLiteral("Shows file details (e.g. Sample Rate, etc..)"));
    fNoOfTracks = named(new QGroupBox(QStringLiteral("No Of Tracks"), this), "fNoOfTracks");
    // The list is a child of its group box, so placeControls positions it relative to the group,
    // and configure hides both by hiding the group.
    cNoOfTracks = named(new QComboBox(fNoOfTracks), "cNoOfTracks");
    fSampleRate = named(new QGroupBox(QStringLiteral("Sample Rate"), this), "fSampleRate");
    cSampleRate = named(new QComboBox(fSampleRate), "cSampleRate");
    Label2 = named(new QLabel(QStringLiteral("Filename"), this), "Label2");
    tFilename = named(new QLineEdit(QStringLiteral("default.ovw"), this), "tFilename");
    tFilename->setToolTip(QStringLiteral(
        "Filename to use. For OvWave files the extension is ignored and always set to OVW. (Enter "
        "this first to generate title automatically)"));
    lTitleCaption = named(new QLabel(QStringLiteral("Title"), this), "lTitleCaption");
    tTitle = named(new QLineEdit(this), "tTitle");
    tTitle->setToolTip(
        QStringLiteral("Title. (Enter this first to generate filename automatically)"));
    lMixTypes = named(new QLabel(mixdownTypesText(), this), "lMixTypes");
    cCreate = named(new QPushButton(this), "cCreate");
    cCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cCancel");
    // Enter confirms and Escape cancels, as in every file dialog; replacing a file still asks
    // first, with No as the answer to a stray Enter.
    cCreate->setDefault(true);
    cCancel->setAutoDefault(false);
    // Each caption names its field to a screen reader (a tree takes no name from its caption, so
    // the folder list is given it); the drive list has none on screen.
    Label3->setBuddy(Dir1);
    Dir1->setAccessibleName(Label3->text());
    Label2->setBuddy(tFilename);
    lTitleCaption->setBuddy(tTitle);
    Drive1->setAccessibleName(QStringLiteral("Drive"));
}

void fNewFile::placeControls()
{
    setFixedSize(twipsSize(7965, 6735, this));
    place(Drive1, 120, 120, 3840, 315);
    place(Label3, 120, 540, 3840, 240);
    place(Dir1, 120, 780, 3840, 1215);
    place(lFiles, 120, 2130, 3840, 240);
    place(ViewFiles, 120, 2400, 7725, 3165);
    place(fNoOfTracks, 4200, 60, 1740, 735);
    place(cNoOfTracks, 120, 300, 1500, 315);
    place(fSampleRate, 6105, 60, 1740, 735);
    place(cSampleRate, 120, 300, 1500, 315);
    place(cAllFileTypes, 4200, 960, 3645, 285);
    place(cFileDetails, 4200, 1290, 3645, 285);
    place(Label2, 120, 5715, 900, 285);
    place(tFilename, 1080, 5685, 3600, 315);
    place(lTitleCaption, 120, 6135, 900, 285);
    place(tTitle, 1080, 6105, 3600, 315);
    // Shares its row with the title caption and box. configure shows the title only for a new
    // recording and this line only for a mixdown, so they are never on screen together.
    place(lMixTypes, 120, 6135, 7725, 285);
    place(cCreate, 4800, 5685, 1560, 375);
    place(cCancel, 6465, 5685, 1380, 375);
}

void fNewFile::ShowNew()
{
    showAs(NewRecording);
}

void fNewFile::ShowOpen()
{
    showAs(OpenRecording);
}

void fNewFile::ShowMixdown()
{
    showAs(MixdownFile);
}

void fNewFile::ShowBrowse()
{
    showAs(BrowseRecordings);
}

// exec returns only when the dialog has been closed, so by then confirm or reject has recorded the
// outcome in the members.
void fNewFile::showAs(Mode mode)
{
    configure(mode);
    exec();
}

// Prepares the one dialog for any of its four uses. The pattern is set before the file list is
// filled, so the list is built with the new one. Visibility is set both ways for each control, so
// a dialog used again in another mode keeps nothing of the last one on screen.
void fNewFile::configure(Mode mode)
{
    const ModeTexts texts = textsFor(mode);
    m_files.setPattern(QLatin1String(texts.pattern));
    LoadDialogSettings();
    FillFileList();

    const bool creating = mode == NewRecording;
    fNoOfTracks->setVisible(creating);
    fSampleRate->setVisible(creating);
    lTitleCaption->setVisible(creating);
    tTitle->setVisible(creating);
    lMixTypes->setVisible(mode == MixdownFile);
    lFiles->setText(QLatin1String(texts.filesCaption));
    for (QWidget *view : ViewFiles->findChildren<QAbstractItemView *>()) {
        view->setAccessibleName(lFiles->text());
    }
    setWindowTitle(dialogTitle(QLatin1String(texts.windowCaption)));
    cCreate->setText(QLatin1String(texts.createCaption));
    // Has to follow setText, because the width needed depends on the new caption.
    fitConfirmCaption();
    // typedFilename and mayWrite go by this value when the user confirms.
    m_dialogMode = mode;
    if (mode == MixdownFile) {
        {
            // The tick matches the "*.*" pattern of this mode and is not a choice of the user, so
            // m_updating is set while it changes, as in the constructor.
            QScopedValueRollback<bool> updating(m_updating, true);
            cAllFileTypes->setChecked(true);
        }
        tFilename->setText(QStringLiteral("default.pcm"));
    }
}

// The desktop's font decides how wide a caption is: a button too narrow for it grows to the
// left, and the file name box beside it gives up the room.
void fNewFile::fitConfirmCaption()
{
    const int needed = cCreate->sizeHint().width();
    if (needed <= cCreate->width()) {
        return;
    }
    const QRect button = cCreate->geometry();
    // QRect::right() is x + width - 1, hence the + 1 that keeps the right edge in place. A button
    // at 320, 104 wide, that needs 130 moves to 423 + 1 - 130 = 294 and still ends at 424. With a
    // gap of 8, a name box at 72 may then be 294 - 8 - 72 = 214 wide; min stops it from growing
    // when there is room to spare.
    cCreate->setGeometry(button.right() + 1 - needed, button.y(), needed, button.height());
    const int gap = twipsToPixels(120, this);
    const QRect name = tFilename->geometry();
    tFilename->setGeometry(name.x(), name.y(),
                           std::min(name.width(), cCreate->x() - gap - name.x()), name.height());
}

// A mixdown keeps the name as typed, extension included, while a recording always ends in ".ovw".
// A name with nothing left before the extension gives an empty string and not a bare ".ovw", so
// confirm can ask for a name.
QString fNewFile::typedFilename() const
{
    if (m_dialogMode == MixdownFile) {
        return tFilename->text().trimmed();
    }
    const QString name = OvGen::ParsePrefix(tFilename->text()).trimmed();
    return name.isEmpty() ? QString() : name + QStringLiteral(".ovw");
}

void fNewFile::confirm()
{
    const QString filename = typedFilename();
    if (filename.isEmpty()) {
        m_host.messageBox("Please enter a file name.", MessageButtons::Ok);
        return;
    }
    // These are set before mayWrite because it builds the full path from m_dirname. If the user
    // declines to overwrite, the dialog stays open with m_cancel already false; a later Cancel
    // sets it to true, and another confirm writes all the members again.
    m_filename = filename;
    m_dirname = Dir1->path();
    m_cancel = false;
    if (!mayWrite(filename)) {
        return;
    }
    m_title = tTitle->text().trimmed();
    accept();
}

// A new recording or a mixdown replaces the file of that name whole, so it asks first.
bool fNewFile::mayWrite(const QString &filename)
{
    // Opening and browsing replace nothing, so they pass without a look at the disk.
    if (m_dialogMode != NewRecording && m_dialogMode != MixdownFile) {
        return true;
    }
    if (!QFileInfo(OvGen::PathSlash(m_dirname) + filename).isFile()) {
        return true;
    }
    QString question
        = QStringLiteral("File ") + filename + QStringLiteral(" already exists - overwrite?");
    // Only a new recording adds the text about the file it replaces; its last argument says
    // whether the undo budget is above zero.
    if (m_dialogMode == NewRecording) {
        question += QStringLiteral("\n\n")
            + replacedFileText(m_host, m_dirname, filename, undoBudgetBytes(m_settings) > 0);
    }
    // Any answer but Yes counts as a refusal and leaves the user in the dialog to pick another
    // name.
    return m_host.messageBox(question.toStdString(), MessageButtons::YesNo) == MessageResult::Yes;
}

// QDialog also brings Escape and the title bar's close button here, so each of these ways out is
// recorded as a cancel, not only the Cancel button. The flag is set first, because the base call
// ends exec and the caller may then read it.
void fNewFile::reject()
{
    m_cancel = true;
    QDialog::reject();
}
