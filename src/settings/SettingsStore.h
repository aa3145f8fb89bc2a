#pragma once

#include "settings/SettingKeys.h"

#include <QSettings>
#include <QString>

// The per-user settings store: strings addressed by section and key, kept by QSettings in the
// INI file ~/.config/Tamrix/Tamrix.conf (under $XDG_CONFIG_HOME when that is set). Every write
// goes to disk at once, so a setting survives the program ending in any way.
//
// Only the keyed get and save of strings are fixed; the typed readers below are conveniences
// that apply the value forms of SettingValue.h, falling back on the caller's default both for an
// absent key and for a value that does not parse. Not thread-safe: use it from one thread.
class SettingsStore
{
public:
    // The user's store of the application "Tamrix".
    SettingsStore();
    // A store kept in the given INI file, for tools and tests that must not touch the user's.
    explicit SettingsStore(const QString &fileName);

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    bool contains(SettingKey key) const;
    // The stored text, or defaultValue when the key is absent.
    QString get(SettingKey key, const QString &defaultValue) const;
    // Creates or overwrites the value. Returns false when the store could not be written.
    bool save(SettingKey key, const QString &value);

    bool saveInt(SettingKey key, int value);
    bool saveFloat(SettingKey key, float value);
    bool saveBool(SettingKey key, bool value);

    int readInt(SettingKey key, int defaultValue) const;
    float readFloat(SettingKey key, float defaultValue) const;
    bool readBool(SettingKey key, bool defaultValue) const;

    // Where the values are kept, for messages and tools.
    QString fileName() const;

private:
    QSettings m_settings;
};
