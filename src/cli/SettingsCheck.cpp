/*
 * Validates the settings store and, when that reports false, prints a message without failing.
 */
#include "cli/SettingsCheck.h"

#include "settings/SettingsValidation.h"

#include <iostream>

void checkSettings(SettingsStore &store)
{
    if (!ValidateSettings(store)) {
        std::cerr << "tamrix-cli: " << InvalidSettingMessage << std::endl;
    }
}
