#pragma once

#include "shell/FileBrowser.h"

class EngineHost;
class SettingsStore;

// The program's file browser: a fresh file browser dialog for every question, shown modally,
// read and discarded.
class DialogFileBrowser final : public FileBrowser
{
public:
    // All three must outlive the browser; programDirectory is where the dialog first looks.
    DialogFileBrowser(EngineHost &host, SettingsStore &settings, const QString &programDirectory);

    FileBrowserResult ShowNew(QWidget *parent) override;
    FileBrowserResult ShowOpen(QWidget *parent) override;
    FileBrowserResult ShowMixdown(QWidget *parent) override;
    // These two in DialogFileBrowserSoundFiles.cpp.
    FileBrowserResult ShowSoundFile(QWidget *parent, const QString &caption) override;
    FileBrowserResult ShowExport(QWidget *parent, const QString &caption,
                                 const QString &suggested) override;

private:
    EngineHost &m_host;
    SettingsStore &m_settings;
    QString m_programDirectory;
};
