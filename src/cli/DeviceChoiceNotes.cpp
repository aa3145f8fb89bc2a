#include "cli/DeviceChoiceNotes.h"

#include "cli/TerminalText.h"
#include "settings/AppState.h"

#include <iostream>

void findDevices(WaveService &service, SettingsStore &store, AppState &state)
{
    for (const QString &note : EnumerateWaveDevices(service, store, state))
        std::cerr << "tamrix-cli: " << terminalSafe(note.toStdString()) << '\n';
}
