#pragma once

#include "settings/AppState.h"
#include "settings/RecordingsDirectory.h"
#include "settings/SettingsStore.h"
#include "shell/GuiHost.h"
#include "shell/SplashPrompter.h"
#include "util/OvGen.h"

#include <QString>

#include <memory>

class FileBrowser;
class OvProduct;
class Prompter;
class QApplication;
class WaveService;
class WindowCommands;
class fMain;

// The program from start to end: the application state, the settings store, the wave service
// and the engine's host live here for the whole run; Main is the startup sequence.
class TamrixProgram
{
public:
    struct Parts
    {
        std::unique_ptr<WaveService> waveService;
        Prompter &prompter;
        // Null: the file browser dialog.
        FileBrowser *fileBrowser = nullptr;
        // Null: the program's own secondary windows.
        WindowCommands *windows = nullptr;
        // A recording named on the command line, opened once the window is up; empty: none.
        QString recordingToOpen = {};
    };

    TamrixProgram(QApplication &app, Parts parts);
    ~TamrixProgram();
    TamrixProgram(const TamrixProgram &) = delete;
    TamrixProgram &operator=(const TamrixProgram &) = delete;

    // Splash, recordings folder, first-run settings, devices, the device check and its
    // messages, then the main window and the recording named on the command line. False when
    // the program must end at once (no wave device at all); the main window is then never
    // created.
    bool Main();

    AppState &state() { return m_state; }
    SettingsStore &settings() { return m_settings; }
    GuiHost &host() { return m_host; }
    WaveService *waveService() const { return m_waveService.get(); }
    fMain *mainWindow() const { return m_mainWindow.get(); }
    const ProgramDirectories &directories() const { return m_directories; }

    static QString inputFailureMessage();
    static QString outputFailureMessage();
    static QString neitherWorksMessage();
    static QString noDeviceMessage();
    static QString noFullDuplexMessage();

private:
    void checkSoundCard();
    void reportDeviceCheck();

    QApplication &m_app;
    std::unique_ptr<WaveService> m_waveService;
    // Every message of the program goes through it, so none of the start hides under the splash.
    SplashPrompter m_prompter;
    FileBrowser *m_fileBrowser;
    WindowCommands *m_windows;
    QString m_recordingToOpen;
    std::unique_ptr<FileBrowser> m_ownFileBrowser;
    std::unique_ptr<WindowCommands> m_ownWindows;

    OvGen m_gen;
    SettingsStore m_settings;
    AppState m_state;
    GuiHost m_host;
    ProgramDirectories m_directories;
    std::unique_ptr<OvProduct> m_product;
    std::unique_ptr<fMain> m_mainWindow;
};
