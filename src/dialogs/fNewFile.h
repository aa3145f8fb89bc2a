#pragma once

#include <QDialog>
#include <QString>

#include "dialogs/fNewFileFiles.h"

class DirectoryList;
class DriveList;
class EngineHost;
class FileDisplay;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SettingsStore;

// The file browser: the one dialog through which the user names a file, either a new recording
// to create (with its track count, sample rate and title), an existing recording to open, or a
// mixdown file to write. Recordings are listed with the details of their headers.
//
// Use a fresh dialog for each question: create it, call one Show entry (each returns once the
// dialog has been confirmed or cancelled), read the results, then discard it. The folder shown
// and the "Show file details" box are saved in the settings store as the user changes them,
// whether or not the dialog is confirmed.
//
// Enter and a double-click on a file confirm (the file clicked, for the double-click); Escape
// cancels. Every control carries its name as object name ("tFilename", "ViewFiles", "cCreate",
// ...).
class fNewFile : public QDialog
{
    Q_OBJECT

public:
    enum Mode { NewRecording = 1, OpenRecording = 2, MixdownFile = 3, BrowseRecordings = 4 };

    // `host` asks the dialog's questions and serves the scratch engine objects that read the
    // headers; `settings` is where the folder and the details choice are kept; `programDirectory`
    // is the folder shown when none has been saved yet. All three must outlive the dialog.
    fNewFile(EngineHost &host, SettingsStore &settings, const QString &programDirectory,
             QWidget *parent = nullptr);
    ~fNewFile() override;

    // Modal entries; each returns when the dialog hides itself.
    void ShowNew();
    void ShowOpen();
    void ShowMixdown();
    void ShowBrowse();

    // Results. Cancel is true after Cancel (also Esc or the window's close button). Otherwise
    // Filename is the name without folder (always ending in ".ovw" except for a mixdown, which
    // keeps the name as typed), Dirname the folder without a trailing "/" (unless it is "/"), and
    // the full path OvGen::PathSlash(Dirname()) + Filename(). Title is the trimmed title box,
    // NoOfTracks and SampleRate the choices of the two lists (new recordings only).
    bool Cancel() const { return m_cancel; }
    QString Filename() const { return m_filename; }
    QString Dirname() const { return m_dirname; }
    QString Title() const { return m_title; }
    int NoOfTracks() const { return m_noOfTracks; }
    int SampleRate() const { return m_sampleRate; }

    Mode DialogMode() const { return m_dialogMode; }
    // Which of the title and file name boxes is generating the other, if either.
    bool TitleDrivesName() const { return m_titleDrivesName; }
    bool NameDrivesTitle() const { return m_nameDrivesTitle; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void createControls();
    void placeControls();
    void connectControls();
    void showAs(Mode mode);
    void configure(Mode mode);
    void fitConfirmCaption();

    void LoadDialogSettings();
    void FillFileList();
    void ExpandDirectoryList();
    void CollapseDirectoryList();
    void viewFilesMouseMove(QPoint position);
    bool filterKey(QLineEdit *box, QKeyEvent *event) const;

    void driveChanged();
    void directoryChanged(const QString &path);
    void allFileTypesClicked(bool ticked);
    void fileDetailsClicked(bool ticked);
    void titleChanged(const QString &text);
    void filenameChanged(const QString &text);
    void confirm();
    QString typedFilename() const;
    bool mayWrite(const QString &filename);

    EngineHost &m_host;
    SettingsStore &m_settings;
    QString m_programDirectory;
    PatternFileList m_files; // File1, the hidden list that finds the files to show

    Mode m_dialogMode = NewRecording;
    bool m_updating = false;
    bool m_titleDrivesName = false;
    bool m_nameDrivesTitle = false;

    bool m_cancel = false;
    QString m_filename;
    QString m_dirname;
    QString m_title;
    int m_noOfTracks = 0;
    int m_sampleRate = 0;

    DriveList *Drive1 = nullptr;
    QLabel *Label3 = nullptr;
    DirectoryList *Dir1 = nullptr;
    QLabel *lFiles = nullptr;
    FileDisplay *ViewFiles = nullptr;
    QCheckBox *cAllFileTypes = nullptr;
    QCheckBox *cFileDetails = nullptr;
    QGroupBox *fNoOfTracks = nullptr;
    QComboBox *cNoOfTracks = nullptr;
    QGroupBox *fSampleRate = nullptr;
    QComboBox *cSampleRate = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *tFilename = nullptr;
    QLabel *lTitleCaption = nullptr;
    QLabel *lMixTypes = nullptr; // Mix mode only: the types the name's extension chooses
    QLineEdit *tTitle = nullptr;
    QPushButton *cCreate = nullptr;
    QPushButton *cCancel = nullptr;
};
