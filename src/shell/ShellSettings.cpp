/*
 * Passes each call straight on to the settings validation and hands its message over as a QString.
 */
#include "ShellSettings.h"

#include "SettingsValidation.h"

bool ShellSettings::initialise(SettingsStore &store, const QString &programDirectory)
{
    return InitialiseSettings(store, programDirectory);
}

bool ShellSettings::validate(SettingsStore &store)
{
    return ValidateSettings(store);
}

QString ShellSettings::invalidSettingMessage()
{
    return QLatin1String(InvalidSettingMessage);
}
