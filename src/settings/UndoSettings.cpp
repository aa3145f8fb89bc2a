/*
 * Reads the undo budget in MiB, limits it and converts it to bytes.
 */
#include "settings/UndoSettings.h"

#include "settings/SettingsStore.h"

#include <algorithm>

int64_t undoBudgetBytes(const SettingsStore &store)
{
    int mib = store.readInt(SettingKeys::UndoBudget, ReaderDefaults::UndoBudgetMiB);
    if (mib < 0) {
        mib = ReaderDefaults::UndoBudgetMiB;
    }
    // Widened to 64 bits before the shift: the cap of 1048576 MiB is 2^40 bytes, too much for a
    // 32-bit int.
    return int64_t {std::min(mib, MaxUndoBudgetMiB)} << 20;
}
