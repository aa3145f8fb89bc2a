#pragma once

#include <QDialog>
#include <functional>

class EngineHost;
class ProgressObserver;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabBar;
class QTreeWidget;
class SettingsStore;
class WaveService;
struct AppState;

// The sound card setup dialog: choose the wave input and output devices, see whether they work,
// check them again, and look at the formats each device supports.
//
// A device choice is stored in the application state and saved at once. Creating the dialog runs
// a silent device check; closing it (Done, the close box or Esc) runs one more with the progress
// bar, copies the full-duplex result into the state's FullDuplex and then calls
// `soundCardFunctionControlsEnable`, so the main window can enable REC and PLAY for what the
// devices now do. Use a fresh dialog for each showing:
//
//     fSoundCard dialog(appState, settings, host, waveService,
//                       [this] { SoundCardFunctionControlsEnable(); }, this);
//     dialog.exec();
//
// Each check works on a throwaway engine object carrying the chosen device ids; the host lets the
// window repaint and answers the check's message boxes. While a check runs the device choices,
// the tab strip, "Check Sound Setup" and "Done" are disabled and requests to close wait, so no
// second check ever reaches for devices the first one holds.
//
// "Calibrate" plays a test signal through the chosen output, finds it again in what the chosen
// input heard (through a loopback cable or a monitor) and keeps the delay for that pair at the
// rate of the open recording (given by setOpenRecordingRate), or of new recordings when none is
// open; the label beside it shows the delay kept for the pair now chosen at that rate.
//
// Every control carries its name as object name ("cWaveInList", "lInputStatus", ...); the pages
// are "picOptions0" and "picOptions1".
class fSoundCard : public QDialog
{
    Q_OBJECT

public:
    // All references must outlive the dialog; waveService may be null (every device then fails).
    fSoundCard(AppState &state, SettingsStore &settings, EngineHost &host, WaveService *waveService,
               std::function<void()> soundCardFunctionControlsEnable, QWidget *parent = nullptr);
    ~fSoundCard() override;

    // True while a device check is under way.
    bool checking() const { return m_checking; }

    // The sample rate of the recording open in the main window, in hertz; 0 when none is open.
    void setOpenRecordingRate(int hertz);

public slots:
    // Closing, by any way: the final check and the main window's update come first.
    void done(int result) override;

private:
    void createControls();
    void createDevicePage(QWidget *page);
    void createStatusFrame(QWidget *page);
    void createFormatsPage(QWidget *page);
    void connectControls();

    void fillDeviceLists();
    void waveInChosen(int index);
    void waveOutChosen(int index);
    void showPage(int page);

    // Runs CheckFullDuplex on a fresh engine object with the chosen ids; the results go to the
    // application state.
    void checkDevices(ProgressObserver *progress);
    void ShowDeviceStatus();
    void checkSoundSetup();
    void setBusy(bool busy);
    // Measures the delay from the chosen output back to the chosen input and stores it for the
    // pair (fSoundCardCalibration.cpp).
    void calibrate();
    void showCalibration();
    int calibrationRate() const;

    AppState &m_state;
    SettingsStore &m_settings;
    EngineHost &m_host;
    WaveService *m_waveService;
    std::function<void()> m_soundCardFunctionControlsEnable;
    bool m_checking = false;
    bool m_closed = false;
    int m_openRecordingRate = 0;

    QTabBar *TabStrip1 = nullptr;
    QWidget *picOptions[2] = {};
    QPushButton *cmdOK = nullptr;

    QLabel *lNoOfInputWaveDevices = nullptr;
    QLabel *lNoOfOutputWaveDevices = nullptr;
    QComboBox *cWaveInList = nullptr;
    QComboBox *cWaveOutList = nullptr;
    QLabel *lInputStatus = nullptr;
    QLabel *lOutputStatus = nullptr;
    QLabel *lFullDuplexStatus = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *cCalibrate = nullptr;
    QLabel *lCalibration = nullptr;
    QLabel *lRoundTrip = nullptr; // the monitoring round trip the calibration measured

    QTreeWidget *Capabilities = nullptr;
};
