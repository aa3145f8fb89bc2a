/*
 * Fills the device part of AppState and settles which input and output device is used. For each
 * direction EnumerateWaveDevices goes from the count to the capability records, the names and the
 * identities; chosenDevice then matches the stored choice against those identities and writes the
 * store where the match calls for it. The vectors share one index, the device id, which the name
 * lookups rely on. Messages about missing devices gather in one list, input before output.
 */
#include "settings/AppState.h"

#include "settings/SettingValue.h"
#include "settings/SettingsStore.h"

#include <cstring>
#include <functional>
#include <limits>

namespace {

// readCaps turns the count into a vector size, where a negative int would become a huge number.
int deviceCount(uint32_t reported)
{
    // Device ids are ints; a count beyond them must not wrap to a negative number.
    constexpr auto maxCount = uint32_t(std::numeric_limits<int>::max());
    return int(reported > maxCount ? maxCount : reported);
}

// The vector has its full size before the first call, so each device fills its own slot and index
// and id stay equal even when a call fails.
template<typename Caps, typename GetCaps> std::vector<Caps> readCaps(int count, GetCaps getCaps)
{
    std::vector<Caps> caps(static_cast<size_t>(count));
    for (int id = 0; id < count; ++id) {
        // A device that cannot describe itself keeps an empty entry; it can still be chosen.
        if (getCaps(id, &caps[size_t(id)], uint32_t(sizeof(Caps))) != MMSYSERR_NOERROR)
            caps[size_t(id)] = Caps {};
    }
    return caps;
}

std::vector<QString> readNames(int count, const std::function<std::string(int)> &getName)
{
    std::vector<QString> names;
    for (int id = 0; id < count; ++id)
        names.push_back(QString::fromStdString(getName(id)));
    return names;
}

// A negative id such as WAVE_MAPPER, or one past both lists, gives an empty string.
template<typename Caps>
QString deviceName(const std::vector<QString> &names, const std::vector<Caps> &caps, int id)
{
    if (id < 0)
        return {};
    if (size_t(id) < names.size() && !names[size_t(id)].isEmpty())
        return names[size_t(id)];
    if (size_t(id) < caps.size()) {
        const char *name = caps[size_t(id)].szPname;
        // The length is bounded by the field, so a name that fills szPname without a closing zero
        // is not read past its end.
        return QString::fromUtf8(name, qsizetype(strnlen(name, sizeof caps[size_t(id)].szPname)));
    }
    return {};
}

// The devices passed must be the identities of the same side, since found.id indexes them. A
// device stored as id 2 and now found at 4 is saved again as 4, with the identity in devices[4].
int chosenDevice(WaveService &service, SettingsStore &store, DeviceSide side,
                 const std::vector<DeviceIdentity> &devices, std::vector<QString> &notes)
{
    const std::optional<StoredDevice> stored = readStoredDevice(store, side);
    if (!stored) {
        saveDeviceChoice(store, side, WAVE_MAPPER, {});
        return WAVE_MAPPER;
    }
    const FoundDevice found = findStoredDevice(*stored, devices);
    // Tested before the ids are compared, because the branch below would save over the stored
    // choice, and the device would not be recognised when it is back.
    if (found.gone) {
        const std::string defaultName = side == DeviceSide::Input
            ? service.waveInGetDevName(WAVE_MAPPER)
            : service.waveOutGetDevName(WAVE_MAPPER);
        notes.push_back(
            goneDeviceMessage(side, stored->identity, QString::fromStdString(defaultName)));
    } else if (found.id != stored->id || (found.id >= 0 && stored->identity.name.isEmpty())) {
        // An id that named nothing, a device found at another place, or one kept by id alone.
        saveDeviceChoice(store, side, found.id,
                         found.id >= 0 ? devices[size_t(found.id)] : DeviceIdentity {});
    }
    return found.id;
}

} // namespace

std::vector<QString> EnumerateWaveDevices(WaveService &service, SettingsStore &store,
                                          AppState &state, DeviceDetail detail)
{
    const bool formats = detail == DeviceDetail::WithFormats;
    std::vector<QString> notes;
    state.WaveInDeviceCount = deviceCount(service.waveInGetNumDevs());
    state.WaveOutDeviceCount = deviceCount(service.waveOutGetNumDevs());

    state.WaveInCaps = readCaps<WAVEINCAPS>(formats ? state.WaveInDeviceCount : 0,
                                            [&service](int id, WAVEINCAPS *caps, uint32_t size) {
                                                return service.waveInGetDevCapsA(id, caps, size);
                                            });
    // With NamesOnly nothing was read and the vector is empty; this brings it to one blank record
    // per device, so indexing by id holds either way.
    state.WaveInCaps.resize(size_t(state.WaveInDeviceCount));
    state.WaveInNames = readNames(state.WaveInDeviceCount,
                                  [&service](int id) { return service.waveInGetDevName(id); });
    state.WaveInIdentities = deviceIdentities(service, DeviceSide::Input, state.WaveInDeviceCount);
    state.WaveInDeviceId
        = chosenDevice(service, store, DeviceSide::Input, state.WaveInIdentities, notes);

    state.WaveOutCaps = readCaps<WAVEOUTCAPS>(formats ? state.WaveOutDeviceCount : 0,
                                              [&service](int id, WAVEOUTCAPS *caps, uint32_t size) {
                                                  return service.waveOutGetDevCapsA(id, caps, size);
                                              });
    state.WaveOutCaps.resize(size_t(state.WaveOutDeviceCount));
    state.WaveOutNames = readNames(state.WaveOutDeviceCount,
                                   [&service](int id) { return service.waveOutGetDevName(id); });
    state.WaveOutIdentities
        = deviceIdentities(service, DeviceSide::Output, state.WaveOutDeviceCount);
    state.WaveOutDeviceId
        = chosenDevice(service, store, DeviceSide::Output, state.WaveOutIdentities, notes);
    return notes;
}

QString WaveInDeviceName(const AppState &state, int id)
{
    return deviceName(state.WaveInNames, state.WaveInCaps, id);
}

QString WaveOutDeviceName(const AppState &state, int id)
{
    return deviceName(state.WaveOutNames, state.WaveOutCaps, id);
}
