#pragma once

#include <cstdint>

class SettingsStore;

// The disk budget of the undo journal in bytes, from the store (MiB there); 0 keeps no journal.
// A value that does not parse or is negative reads as the default.
int64_t undoBudgetBytes(const SettingsStore &store);

// The largest budget the options dialog offers, in MiB.
inline constexpr int MaxUndoBudgetMiB = 1024 * 1024;
