/*
 * Resets the invalid settings of a store and reports each reset on standard error, printing
 * nothing when there was none.
 */
#include "cli/SettingsCheck.h"

#include "cli/TerminalText.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsValidation.h"

#include <iostream>

void checkSettings(SettingsStore &store)
{
    for (const SettingReset &reset : ResetInvalidSettings(store)) {
        // The rejected value may hold any bytes, so it is escaped first.
        std::cerr << "tamrix-cli: setting [" << reset.key.section << "] " << reset.key.name
                  << " held \"" << terminalSafe(reset.found.toStdString())
                  << "\", which is not allowed; it is reset to " << reset.resetTo.toStdString()
                  << " in " << terminalSafe(store.fileName().toStdString()) << std::endl;
    }
}
