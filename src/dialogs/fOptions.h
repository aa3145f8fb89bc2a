#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class SettingsStore;

// The options dialog: the record delay (General), the values offered for new recordings
// (Defaults) and the buffering between disk and sound card (Performance), on three pages of a tab
// strip. Every change the user makes is saved at once; "Done" only closes the dialog, so there is
// nothing to cancel and nothing to read back.
//
// Use a fresh dialog for each showing: `fOptions dialog(settings, this); dialog.exec();`. Each
// dialog loads the settings when it is created. Only the user's own choices write: loading the
// pages, and the selections the dialog makes itself, never do, so opening and closing the dialog
// leaves the store as it was.
//
// Every control carries its name as object name ("cRecordDelay", "tTimeSlice", ...).
class fOptions : public QDialog
{
    Q_OBJECT

public:
    enum Page { General = 0, Defaults = 1, Performance = 2 };

    // `settings` must outlive the dialog.
    explicit fOptions(SettingsStore &settings, QWidget *parent = nullptr);

    // The page whose panel is in view.
    Page currentPage() const;

protected:
    // The dialog sees keys before its controls do, so Ctrl+Tab turns the page wherever the focus
    // is.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    QWidget *createPage(int page);
    void createGeneralPage(QWidget *page);
    void createDefaultsPage(QWidget *page);
    void createPerformancePage(QWidget *page);
    void connectControls();
    void watchKeys();

    void LoadGeneralPage();
    void LoadDefaultsPage();
    void LoadPerformancePage();
    void ShowBufferFigures();
    void showPage(int page);

    void recordDelayChosen(int index);
    void noOfTracksChosen(int index);
    void sampleRateChosen(int index);
    void authorEdited(const QString &text);
    void timeSliceEdited(const QString &text);
    void noOfBuffersChosen(int index);
    void blockSizeChosen(int index);
    void windowsFileBufferingClicked(bool ticked);
    void setGeneralDefaults();
    void setDefaultsDefaults();
    void setPerformanceDefaults();
    // fOptionsUndo.cpp
    void createUndoBudget(QWidget *page);
    void loadUndoBudget();

    SettingsStore &m_settings;

    // Working copies of the Performance settings, and the sample rate its size figure uses.
    float TimeSlice = 0.0f;
    int NoOfBuffers = 0;
    int BlockSize = 0;
    bool WindowsFileBuffering = false;
    int SampleRate = 0;

    QTabBar *tbsOptions = nullptr;
    QFrame *tabBody = nullptr;
    QWidget *pages[3] = {};
    QPushButton *cmdOK = nullptr;

    QComboBox *cRecordDelay = nullptr;
    QLabel *Label3 = nullptr;
    QPushButton *cSetDefaultsGeneral = nullptr;
    QSpinBox *tUndoBudget = nullptr;

    QComboBox *cNoOfTracks = nullptr;
    QComboBox *cSampleRate = nullptr;
    QLineEdit *tAuthor = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label5 = nullptr;
    QPushButton *cSetDefaultsDefaults = nullptr;

    QGroupBox *fBuffers = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *tTimeSlice = nullptr;
    QComboBox *cNoOfBuffers = nullptr;
    QComboBox *cBlockSize = nullptr;
    QCheckBox *chWindowsFileBuffering = nullptr;
    QLabel *lBuffersPerSec = nullptr;
    QLabel *lOverallBufferSize = nullptr;
    QPushButton *cSetDefaultsPerformance = nullptr;
};
