/*
 * Looks up the stored author, with ReaderDefaults::Author as the fallback.
 */
#include "settings/AuthorSetting.h"

#include "settings/SettingsStore.h"

QString storedAuthor(const SettingsStore &store)
{
    return store.get(SettingKeys::Author, QLatin1String(ReaderDefaults::Author));
}
