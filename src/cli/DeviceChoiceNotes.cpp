/*
 * Prints each note from the device enumeration as its own line on standard error, leaving standard
 * output to the command's results.
 */
#include "cli/DeviceChoiceNotes.h"

#include "cli/TerminalText.h"
#include "settings/AppState.h"

#include <iostream>

void findDevices(WaveService &service, SettingsStore &store, AppState &state, DeviceDetail detail)
{
    for (const QString &note : EnumerateWaveDevices(service, store, state, detail))
        std::cerr << "tamrix-cli: " << terminalSafe(note.toStdString()) << '\n';
}
