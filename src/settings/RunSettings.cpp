/*
 * Reads a run's buffer settings from the store in one go; no range is checked here.
 */
#include "settings/RunSettings.h"

#include "settings/SettingsStore.h"

RunSettings readRunSettings(const SettingsStore &store)
{
    // Filled by position, so the order must match the fields of RunSettings.
    return {
        store.readFloat(SettingKeys::TimeSlice, ReaderDefaults::TimeSliceTransport),
        store.readInt(SettingKeys::NoOfBuffers, ReaderDefaults::NoOfBuffers),
        store.readInt(SettingKeys::BlockSize, ReaderDefaults::BlockSizeTransport),
        store.readBool(SettingKeys::WindowsFileBuffering, ReaderDefaults::WindowsFileBuffering),
    };
}
