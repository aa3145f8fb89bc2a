#pragma once

#include <QString>

#include <optional>

class SettingsStore;
class WaveService;

// The device pair a calibration belongs to: the delay found holds only for these two devices,
// through this sound system, at this rate, on a sound server running at its rate then: a stream
// converted to another rate on its way has another delay.
struct CalibrationPair
{
    QString inputDevice; // whole device names, as the wave service gives them
    QString outputDevice;
    QString hostApi;
    int rate = 0;
    int serverRate = 0; // the server's rate where it is not `rate`; 0 otherwise
};

// The pair the devices of these ids form now; WAVE_MAPPER names the default device of the
// moment, so a calibration follows the device actually used, and the rate of its server too.
CalibrationPair calibrationPair(WaveService &service, int inputDeviceId, int outputDeviceId,
                                int rate);

// The extra delay stored for the pair, in frames; 0 when the pair was never calibrated (or the
// stored value does not read as a number).
int CalibratedDelayFrames(const SettingsStore &store, const CalibrationPair &pair);

// Stores the delay for the pair; false when the store could not be written.
bool saveCalibratedDelay(SettingsStore &store, const CalibrationPair &pair, int frames);

// The round trip from input to ear through the monitor that the pair's calibration measured, in
// frames; nothing when the pair was never calibrated since it was measured.
std::optional<int> MonitorRoundTripFrames(const SettingsStore &store, const CalibrationPair &pair);

// Stores that round trip for the pair; false when the store could not be written.
bool saveMonitorRoundTrip(SettingsStore &store, const CalibrationPair &pair, int frames);
