#pragma once

#include "settings/SettingKeys.h"

// Settings the window keeps beyond the shared table: the FAST METERS switch is stored like the
// other switches of the position panel and, like the engine's measurement it drives, is off
// until the user turns it on.
namespace ShellSettingKeys {
inline constexpr SettingKey FastMeters {"Current", "FastMeters"};
inline constexpr bool FastMetersDefault = false;
// The main window's size when it last closed, in logical pixels, and whether it was maximised.
inline constexpr SettingKey WindowWidth {"Window", "Width"};
inline constexpr SettingKey WindowHeight {"Window", "Height"};
inline constexpr SettingKey WindowMaximised {"Window", "Maximised"};
} // namespace ShellSettingKeys
