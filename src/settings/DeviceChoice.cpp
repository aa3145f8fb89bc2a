/*
 * Translates between device ids, which hold for one session, and the host and name pair that the
 * store keeps. Saving writes the id and that pair under the keys of one side; reading brings them
 * back as a StoredDevice, which is then matched against a list built from the running service.
 * Positions in that list are returned as ids, so it must hold the devices from id 0 up without
 * gaps.
 */
#include "settings/DeviceChoice.h"

#include "settings/SettingValue.h"
#include "settings/SettingsStore.h"
#include "wave/WaveService.h"

#include <QRegularExpression>

namespace {

struct DeviceKeys
{
    SettingKey id;
    SettingKey host;
    SettingKey name;
};

DeviceKeys keysOf(DeviceSide side)
{
    return side == DeviceSide::Input
        ? DeviceKeys {SettingKeys::WaveInDeviceId, SettingKeys::WaveInDeviceHost,
                      SettingKeys::WaveInDeviceName}
        : DeviceKeys {SettingKeys::WaveOutDeviceId, SettingKeys::WaveOutDeviceHost,
                      SettingKeys::WaveOutDeviceName};
}

DeviceIdentity identityOf(WaveService &service, DeviceSide side, int id)
{
    const bool input = side == DeviceSide::Input;
    const WaveDeviceDetails details
        = input ? service.inputDeviceDetails(id) : service.outputDeviceDetails(id);
    // The plain device name is asked for only when the details carry no persistent name.
    const std::string name = !details.persistentName.empty() ? details.persistentName
        : input                                              ? service.waveInGetDevName(id)
                                                             : service.waveOutGetDevName(id);
    return {QString::fromStdString(details.hostApi), QString::fromStdString(name)};
}

// ALSA ends a card's name with its number, "(hw:1,0)", which a card plugged in before it moves on;
// the rest of the name stays the card's.
DeviceIdentity withoutCardNumber(const DeviceIdentity &device)
{
    // Anchored at the end and including the blank before the bracket: "USB Audio (hw:1,0)" becomes
    // "USB Audio", while a number in the middle of a name stays.
    static const QRegularExpression number(QStringLiteral(" \\(hw:\\d+,\\d+\\)$"));
    QString name = device.name;
    name.remove(number);
    return {device.host, name};
}

QString described(const DeviceIdentity &device)
{
    QString text = QLatin1Char('"') + device.name + QLatin1Char('"');
    if (!device.host.isEmpty())
        text += QStringLiteral(" (") + device.host + QLatin1Char(')');
    return text;
}

} // namespace

std::vector<DeviceIdentity> deviceIdentities(WaveService &service, DeviceSide side, int count)
{
    std::vector<DeviceIdentity> identities;
    for (int id = 0; id < count; ++id)
        identities.push_back(identityOf(service, side, id));
    return identities;
}

std::optional<StoredDevice> readStoredDevice(const SettingsStore &store, DeviceSide side)
{
    const DeviceKeys keys = keysOf(side);
    const auto id = parseInt(store.get(keys.id, QString::fromLatin1(SystemDefaults::WaveDeviceId)));
    // Text that is not an integer gives no choice at all, whereas an absent id reads as -1.
    if (!id)
        return std::nullopt;
    return StoredDevice {*id, {store.get(keys.host, {}), store.get(keys.name, {})}};
}

bool saveDeviceChoice(SettingsStore &store, DeviceSide side, int id, const DeviceIdentity &identity)
{
    const DeviceKeys keys = keysOf(side);
    // The default device is stored with an empty host and name, which clears those of an earlier
    // choice; a name left behind would send findStoredDevice looking for the old device.
    const bool named = id >= 0;
    // The first write that fails ends the chain, and the later keys keep their old values.
    return store.saveInt(keys.id, id) && store.save(keys.host, named ? identity.host : QString())
        && store.save(keys.name, named ? identity.name : QString());
}

FoundDevice findStoredDevice(const StoredDevice &stored, const std::vector<DeviceIdentity> &devices)
{
    const int count = static_cast<int>(devices.size());
    const bool hinted = stored.id >= 0 && stored.id < count;
    // Without a name only the range can be checked: among 3 devices id 2 is kept and id 5 gives
    // -1, not reported as gone.
    if (stored.identity.name.isEmpty())
        return {hinted ? stored.id : -1, false};
    // Tried before the search so that, of two devices with equal identities, the one chosen is
    // found and not the first.
    if (hinted && devices[size_t(stored.id)] == stored.identity)
        return {stored.id, false};
    for (int id = 0; id < count; ++id) {
        if (devices[size_t(id)] == stored.identity)
            return {id, false};
    }
    // Looser, so it runs only after every exact comparison has failed. A stored "USB (hw:1,0)" now
    // finds "USB (hw:2,0)" on the same host; of several such cards the lowest id wins.
    const DeviceIdentity card = withoutCardNumber(stored.identity);
    for (int id = 0; id < count; ++id) {
        if (withoutCardNumber(devices[size_t(id)]) == card)
            return {id, false};
    }
    return {-1, true};
}

QString goneDeviceMessage(DeviceSide side, const DeviceIdentity &gone, const QString &defaultName)
{
    const QString kind
        = side == DeviceSide::Input ? QStringLiteral("input") : QStringLiteral("output");
    QString text = QStringLiteral("The ") + kind + QStringLiteral(" device ") + described(gone)
        + QStringLiteral(" chosen in the sound card setup is not there; the default ") + kind
        + QStringLiteral(" device");
    if (!defaultName.isEmpty())
        text += QStringLiteral(" \"") + defaultName + QLatin1Char('"');
    return text + QStringLiteral(" is used in its place.");
}
