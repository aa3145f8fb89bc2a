// devices and check: what the wave service offers, and what the chosen devices can do.

#include "cli/CliHost.h"
#include "cli/Commands.h"
#include "cli/DeviceChoiceNotes.h"
#include "cli/TerminalText.h"
#include "engine/OvWaveMultitrack.h"
#include "settings/AppState.h"
#include "settings/CalibrationSettings.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"
#include "wave/WaveService.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Bits of the capability mask with the short names printed for them. The order here is the order
// of the output, and a bit with no entry shows up only in the hex value.
constexpr struct
{
    uint32_t bit;
    const char *name;
} formatNames[] = {
    {WAVE_FORMAT_1M08, "1M08"}, {WAVE_FORMAT_1S08, "1S08"}, {WAVE_FORMAT_1M16, "1M16"},
    {WAVE_FORMAT_1S16, "1S16"}, {WAVE_FORMAT_2M08, "2M08"}, {WAVE_FORMAT_2S08, "2S08"},
    {WAVE_FORMAT_2M16, "2M16"}, {WAVE_FORMAT_2S16, "2S16"}, {WAVE_FORMAT_4M08, "4M08"},
    {WAVE_FORMAT_4S08, "4S08"}, {WAVE_FORMAT_4M16, "4M16"}, {WAVE_FORMAT_4S16, "4S16"},
};

// Gives the mask in hex, then the name of each known bit that is set: WAVE_FORMAT_1M08 with
// WAVE_FORMAT_1S16 gives "0x0009 1M08 1S16", and an empty mask gives "0x0000" alone.
std::string formatsText(uint32_t formats)
{
    // The four digits are a minimum, not a limit; the longest text, "0x" with eight digits and the
    // terminator, takes 11 bytes and fits.
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", formats);
    std::string text = hex;
    for (const auto &format : formatNames) {
        if ((formats & format.bit) != 0) {
            text += ' ';
            text += format.name;
        }
    }
    return text;
}

// Capability records are the same shape in both directions. The capability record holds a name
// cut to 31 bytes; the whole name tells two cards of one kind apart.
template<typename Caps, typename WholeName>
void listDevices(const char *heading, const std::vector<Caps> &caps, int inUse, WholeName wholeName)
{
    std::cout << heading << ":\n";
    if (caps.empty()) {
        std::cout << "  none\n";
        return;
    }
    // WAVE_MAPPER is the id -1 and has no record in caps, so the default device gets a row of its
    // own before the counted ones.
    std::cout << (inUse == WAVE_MAPPER ? "* " : "  ") << "-1  the system's default device\n";
    for (size_t id = 0; id < caps.size(); ++id) {
        const Caps &c = caps[id];
        // The position in caps is the device id, so one number picks the record, finds the whole
        // name and is printed.
        const std::string whole = wholeName(int(id));
        const std::string name = whole.empty() ? "(no name)" : terminalSafe(whole);
        std::cout << (int(id) == inUse ? "* " : "  ") << std::to_string(id) << "  " << name
                  << "  channels " << c.wChannels << "  formats " << formatsText(c.dwFormats)
                  << '\n';
    }
}

} // namespace

int devicesCommand(const CommandLine &line)
{
    expectPositionals(line, {});
    allowOptions(line, {});
    const std::unique_ptr<WaveService> service = WaveService::create();
    SettingsStore store;
    AppState state;
    findDevices(*service, store, state);
    listDevices("Input devices", state.WaveInCaps, state.WaveInDeviceId,
                [&](int id) { return WaveInDeviceName(state, id).toStdString(); });
    listDevices("Output devices", state.WaveOutCaps, state.WaveOutDeviceId,
                [&](int id) { return WaveOutDeviceName(state, id).toStdString(); });
    std::cout << "(* marks the device in use)\n";
    return 0;
}

int checkCommand(const CommandLine &line)
{
    expectPositionals(line, {});
    allowOptions(line, {});
    const std::unique_ptr<WaveService> service = WaveService::create();
    SettingsStore store;
    AppState state;
    findDevices(*service, store, state);
    CliHost host(service.get());
    // A throwaway engine object that only carries the device ids, as at the program's start.
    OvWaveMultitrack probe(host, service.get());
    probe.setWaveInDeviceId(state.WaveInDeviceId);
    probe.setWaveOutDeviceId(state.WaveOutDeviceId);
    probe.CheckFullDuplex(0, nullptr);
    const auto flag = [](bool value) { return value ? "true" : "false"; };
    // What the last calibration of these devices, at the rate new recordings get, measured:
    // a check plays nothing a user would hear.
    const int rate = store.readInt(SettingKeys::SampleRate, ReaderDefaults::SampleRateNewFile);
    const std::optional<int> roundTrip = MonitorRoundTripFrames(
        store, calibrationPair(*service, state.WaveInDeviceId, state.WaveOutDeviceId, rate));
    std::cout << "InputOK=" << flag(probe.InputOK()) << '\n'
              << "OutputOK=" << flag(probe.OutputOK()) << '\n'
              << "FullDuplexOK=" << flag(probe.FullDuplexOK()) << '\n'
              << "MonitorRoundTripFrames="
              << (roundTrip ? std::to_string(*roundTrip) : std::string("unmeasured")) << '\n';
    return 0;
}
