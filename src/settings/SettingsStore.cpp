#include "settings/SettingsStore.h"

#include "settings/SettingValue.h"

#include <QStringList>

namespace {

QString path(SettingKey key)
{
    return QString::fromLatin1(key.section) + QLatin1Char('/') + QString::fromLatin1(key.name);
}

} // namespace

// On Linux the native format is INI with the .conf extension.
SettingsStore::SettingsStore()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tamrix"),
                 QStringLiteral("Tamrix"))
{
    // The store is the user's alone: a system-wide file must not answer for a key the user has
    // not written (an "Initialise" there would skip the first-run seeding).
    m_settings.setFallbacksEnabled(false);
}

SettingsStore::SettingsStore(const QString &fileName)
    : m_settings(fileName, QSettings::IniFormat)
{
}

bool SettingsStore::contains(SettingKey key) const
{
    return m_settings.contains(path(key));
}

QString SettingsStore::get(SettingKey key, const QString &defaultValue) const
{
    const QVariant value = m_settings.value(path(key));
    if (!value.isValid())
        return defaultValue;
    // QSettings reads an unquoted comma in a hand-edited file as a list separator; the store
    // holds only strings, so put the text back together rather than lose it.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool SettingsStore::save(SettingKey key, const QString &value)
{
    // A QSettings object keeps the first error it meets for good, so each write gets a fresh one
    // to learn whether this write reached the disk. Objects on one file share their values within
    // the process, so m_settings sees the change at once.
    QSettings writer(m_settings.fileName(), QSettings::IniFormat);
    writer.setValue(path(key), value);
    writer.sync();
    return writer.status() == QSettings::NoError;
}

bool SettingsStore::saveInt(SettingKey key, int value)
{
    return save(key, formatInt(value));
}

bool SettingsStore::saveFloat(SettingKey key, float value)
{
    return save(key, formatFloat(value));
}

bool SettingsStore::saveBool(SettingKey key, bool value)
{
    return save(key, formatBool(value));
}

int SettingsStore::readInt(SettingKey key, int defaultValue) const
{
    return parseInt(get(key, QString())).value_or(defaultValue);
}

float SettingsStore::readFloat(SettingKey key, float defaultValue) const
{
    return parseFloat(get(key, QString())).value_or(defaultValue);
}

bool SettingsStore::readBool(SettingKey key, bool defaultValue) const
{
    return parseBool(get(key, QString())).value_or(defaultValue);
}

QString SettingsStore::fileName() const
{
    return m_settings.fileName();
}
