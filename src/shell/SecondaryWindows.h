#pragma once

#include "dialogs/HelpViewer.h"
#include "shell/WindowCommands.h"

#include <QPointer>

class EngineHost;
class SettingsStore;
class WaveService;
class fWaveform;
struct AppState;

// The program's secondary windows, opened for the main window fMain: a new waveform window for
// each Graph, the options and sound card dialogs (modal), one help viewer and the about box.
// Everything referred to must outlive this object; waveService may be null.
class SecondaryWindows final : public WindowCommands
{
public:
    SecondaryWindows(AppState &state, SettingsStore &settings, EngineHost &host,
                     WaveService *waveService);
    ~SecondaryWindows() override;

    void showWaveform(QWidget *mainWindow) override;
    void showOptions(QWidget *mainWindow) override;
    void showSoundCard(QWidget *mainWindow) override;
    void showHelp(QWidget *mainWindow) override;
    void showAbout(QWidget *mainWindow) override;
    void closeLastWaveform() override;

    // The waveform window opened last, while it is open.
    fWaveform *lastWaveform() const;

private:
    AppState &m_state;
    SettingsStore &m_settings;
    EngineHost &m_host;
    WaveService *m_waveService;
    HelpCommand m_help;
    QPointer<fWaveform> m_lastWaveform;
    bool m_soundCardOpen = false;
};
