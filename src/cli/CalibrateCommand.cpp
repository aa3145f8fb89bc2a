// calibrate: the delay between the chosen output and input that no sound interface reports,
// measured through a loopback and kept for the overdubs on that device pair.

#include "cli/CliError.h"
#include "cli/CliHost.h"
#include "cli/Commands.h"
#include "cli/DeviceChoiceNotes.h"
#include "cli/TerminalText.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/CalibrationRun.h"
#include "settings/AppState.h"
#include "settings/CalibrationSettings.h"
#include "settings/SettingsStore.h"
#include "wave/WaveService.h"

#include <cstdio>
#include <iostream>

namespace {

// An explicit --rate wins and must be a known sample rate; the stored setting is used as it is.
int rateToCalibrate(const CommandLine &line, const SettingsStore &store)
{
    if (const auto rate = optionValue(line, "rate")) {
        return parseSampleRate(*rate, "rate");
    }
    // The rate new recordings get, which the overdubs to come are likeliest to run at.
    return store.readInt(SettingKeys::SampleRate, ReaderDefaults::SampleRateNewFile);
}

} // namespace

int calibrateCommand(const CommandLine &line)
{
    expectPositionals(line, {});
    allowOptions(line, {"rate"});
    // The host and the probe below hold plain pointers to this service, so it is declared first
    // and destroyed last.
    const std::unique_ptr<WaveService> service = WaveService::create();
    SettingsStore store;
    AppState state;
    // Has to run before the device ids are read from state, both for the probe and for the pair
    // the result is stored under.
    findDevices(*service, store, state);
    const int rate = rateToCalibrate(line, store);
    CliHost host(service.get());
    OvWaveMultitrack probe(host, service.get());
    probe.setWaveInDeviceId(state.WaveInDeviceId);
    probe.setWaveOutDeviceId(state.WaveOutDeviceId);
    const CalibrationResult result = Calibrate(probe, static_cast<uint32_t>(rate));
    // A refused measurement leaves here, before anything is stored, so a delay kept from an
    // earlier calibration stays as it was.
    if (!result.measured) {
        throw failure(result.refusal);
    }
    // The rate is part of the key along with the two devices, so the delay is kept for this rate.
    const CalibrationPair pair
        = calibrationPair(*service, state.WaveInDeviceId, state.WaveOutDeviceId, rate);
    const int frames = static_cast<int>(result.delayFrames);
    // The second value is written only if the first was stored. Should the second fail, the
    // command reports failure although the delay itself has been saved.
    if (!saveCalibratedDelay(store, pair, frames)
        || !saveMonitorRoundTrip(store, pair, static_cast<int>(result.monitorRoundTripFrames()))) {
        throw failure("the delay could not be stored in " + store.fileName().toStdString());
    }
    char milliseconds[32];
    // The 1000.0 makes the whole sum floating point, so no fraction is lost: 441 frames at 44100
    // print as 10.00.
    std::snprintf(milliseconds, sizeof milliseconds, "%.2f", 1000.0 * frames / rate);
    // Printed only after both values are stored, so this output also tells a script that the
    // calibration was kept. Device and host API names come from outside the program and go through
    // terminalSafe first.
    std::cout << "DelayFrames=" << frames << '\n'
              << "DelayMilliseconds=" << milliseconds << '\n'
              << "RoundTripFrames=" << result.roundTripFrames << '\n'
              << "ClockFrames=" << result.clockFrames << '\n'
              << "Rate=" << rate << '\n'
              << "Input=" << terminalSafe(pair.inputDevice.toStdString()) << '\n'
              << "Output=" << terminalSafe(pair.outputDevice.toStdString()) << '\n'
              << "HostApi=" << terminalSafe(pair.hostApi.toStdString()) << '\n'
              << "MonitorRoundTripFrames=" << result.monitorRoundTripFrames() << '\n';
    return ExitSuccess;
}
