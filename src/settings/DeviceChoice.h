#pragma once

#include "settings/SettingKeys.h"

#include <QString>
#include <optional>
#include <vector>

class SettingsStore;
class WaveService;

// What names a device from one session to the next: its sound system and its name there. Device
// ids are only the order in which the devices were found this time, which a device plugged in,
// or another program's stream on a sound server, changes.
struct DeviceIdentity
{
    QString host;
    QString name;

    bool operator==(const DeviceIdentity &) const = default;
};

enum class DeviceSide { Input, Output };

// The identities of the devices of one side, indexed by device id.
std::vector<DeviceIdentity> deviceIdentities(WaveService &service, DeviceSide side, int count);

// The device choice as the settings keep it. Without a name it is the default device, or a
// device kept by id alone, as the settings did before names were kept.
struct StoredDevice
{
    int id = -1; // the id it had when chosen: among devices of the same name, this one
    DeviceIdentity identity;
};

std::optional<StoredDevice> readStoredDevice(const SettingsStore &store, DeviceSide side);
// Keeps device `id` (-1: the default device) with its identity; false when the store could not
// be written.
bool saveDeviceChoice(SettingsStore &store, DeviceSide side, int id,
                      const DeviceIdentity &identity);

// Where the stored device is among the devices present: its id, or -1 (the default device) when
// it is the default or is not there (`gone`).
struct FoundDevice
{
    int id = -1;
    bool gone = false;
};
FoundDevice findStoredDevice(const StoredDevice &stored,
                             const std::vector<DeviceIdentity> &devices);

// What the user is told when the device chosen is not there and the default one stands in.
QString goneDeviceMessage(DeviceSide side, const DeviceIdentity &gone, const QString &defaultName);
