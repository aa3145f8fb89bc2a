#pragma once

#include <QString>

class SettingsStore;

// The settings checks the window and the startup run, in a file of their own: the validation's
// header and the engine's both name a buffer-count limit (with different meanings), so the two
// are never included together.
namespace ShellSettings {
bool initialise(SettingsStore &store, const QString &programDirectory);
bool validate(SettingsStore &store);
QString invalidSettingMessage();
} // namespace ShellSettings
