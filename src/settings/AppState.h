#pragma once

#include "settings/DeviceChoice.h"
#include "wave/WaveService.h"

#include <QString>
#include <vector>

class SettingsStore;

// The state the main window, the dialogs and tamrix-cli share for the life of the program. It
// lives on the user-interface thread; nothing here is touched by an audio callback.
// (The engine object of the open recording belongs to the main window, not to this struct.)
struct AppState
{
    // The "recordings" directory, always ending with '/'.
    QString RecordingsDirectory;

    // Devices found at startup; they never change afterwards.
    int WaveInDeviceCount = 0;
    int WaveOutDeviceCount = 0;
    // Indexed by device id: WaveInCaps[i] describes input device i. An entry whose capabilities
    // could not be read is left empty (no name, no formats).
    std::vector<WAVEINCAPS> WaveInCaps;
    std::vector<WAVEOUTCAPS> WaveOutCaps;
    // Whole device names, indexed like the capability records (whose names stop after 31 bytes).
    // An entry may be empty or missing; the record's name then stands.
    std::vector<QString> WaveInNames;
    std::vector<QString> WaveOutNames;
    // What names each device from one session to the next, indexed likewise: the settings keep
    // the devices chosen by it.
    std::vector<DeviceIdentity> WaveInIdentities;
    std::vector<DeviceIdentity> WaveOutIdentities;

    // Devices in use; WAVE_MAPPER (-1) is the system's default device.
    int WaveInDeviceId = WAVE_MAPPER;
    int WaveOutDeviceId = WAVE_MAPPER;

    // Results of the last device check: input, output, and both at once, can be opened and run.
    bool InputOK = false;
    bool OutputOK = false;
    bool FullDuplexOK = false;
    // Overdubbing (recording while playing) is possible.
    bool FullDuplex = false;

    // Coarse clock, raised by one every 5 seconds; the engine's wait for a device buffer resets it
    // and gives up once it passes 5.
    int ClockTicks = 0;
};

// Counts the wave devices, reads their capabilities and finds the devices the store keeps, by
// sound system and name (DeviceChoice.h). A device kept by name that is not there gives way to
// the default device (-1) for this session and a message for the user, returned; the store keeps
// it, for when it is back. A device kept by id alone, from older settings, is kept by name from
// now on; such an id that names no device present (or a value that does not parse) becomes -1,
// in the state and, saved at once, in the store, without a message.
// Reading a device's formats opens it once a format (through a sound server, a connection each
// time); a run that only needs to find its device does without them, and its capability records
// are left empty.
enum class DeviceDetail { WithFormats, NamesOnly };

std::vector<QString> EnumerateWaveDevices(WaveService &service, SettingsStore &store,
                                          AppState &state,
                                          DeviceDetail detail = DeviceDetail::WithFormats);

// The name the device lists show for device `id` of a direction: the whole name where there is
// one, else the capability record's.
QString WaveInDeviceName(const AppState &state, int id);
QString WaveOutDeviceName(const AppState &state, int id);
