#pragma once

#include <QString>

#include <array>

class SettingsStore;

// The input monitor setting of each track of one recording (0 off, 1 on, 2 automatic, as the
// engine counts them), kept in the store under the recording's path: the recording's file has no
// room for it. Any spelling of the path (relative, with "..", through a symbolic link) names the
// same recording's settings.
using TrackMonitors = std::array<int, 8>; // track 1 first

// Off for every track never set, and for a stored value that is no setting.
TrackMonitors storedTrackMonitors(const SettingsStore &store, const QString &recordingPath);
// False when the store could not be written.
bool saveTrackMonitors(SettingsStore &store, const QString &recordingPath,
                       const TrackMonitors &monitors);
