// Calibrate: the delay from the chosen output back to the chosen input, which no sound interface
// reports, measured through a loopback and kept for the overdubs on that pair.

#include "dialogs/fSoundCard.h"

#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/CalibrationRun.h"
#include "settings/AppState.h"
#include "settings/CalibrationSettings.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStore.h"

#include <QLabel>
#include <QPushButton>

namespace {

QString delayText(int frames, int rate)
{
    return QStringLiteral("%1 frames (%2 ms) at %3 Hz")
        .arg(frames)
        .arg(1000.0 * frames / rate, 0, 'f', 2)
        .arg(rate);
}

} // namespace

void fSoundCard::setOpenRecordingRate(int hertz)
{
    m_openRecordingRate = hertz;
    showCalibration();
}

// The rate the next overdubs run at: the open recording's; without one, the rate new recordings
// get. A delay measured at another rate is never used for them.
int fSoundCard::calibrationRate() const
{
    if (m_openRecordingRate > 0) {
        return m_openRecordingRate;
    }
    return m_settings.readInt(SettingKeys::SampleRate, ReaderDefaults::SampleRateNewFile);
}

void fSoundCard::showCalibration()
{
    if (lCalibration == nullptr || m_waveService == nullptr) {
        return;
    }
    const int rate = calibrationRate();
    const CalibrationPair pair
        = calibrationPair(*m_waveService, m_state.WaveInDeviceId, m_state.WaveOutDeviceId, rate);
    const int frames = CalibratedDelayFrames(m_settings, pair);
    const std::optional<int> roundTrip = MonitorRoundTripFrames(m_settings, pair);
    lCalibration->setText(QStringLiteral("Extra delay: ") + delayText(frames, rate));
    lRoundTrip->setText(QStringLiteral("Round trip from input to ear with monitoring: ")
                        + (roundTrip ? QStringLiteral("at most ") + delayText(*roundTrip, rate)
                                     : QStringLiteral("not measured (Calibrate measures it)")));
}

void fSoundCard::calibrate()
{
    if (m_checking) {
        return;
    }
    if (m_waveService == nullptr) {
        m_host.messageBox("There is no sound service to calibrate.", MessageButtons::Ok);
        return;
    }
    const int rate = calibrationRate();
    CalibrationResult result;
    {
        // Closing waits, as for a check: the calibration holds both devices.
        m_checking = true;
        setBusy(true);
        OvWaveMultitrack engine(m_host, m_waveService);
        engine.setWaveInDeviceId(m_state.WaveInDeviceId);
        engine.setWaveOutDeviceId(m_state.WaveOutDeviceId);
        result = Calibrate(engine, static_cast<uint32_t>(rate));
        setBusy(false);
        m_checking = false;
    }
    if (!result.measured) {
        m_host.messageBox(result.refusal, MessageButtons::Ok);
        return;
    }
    const CalibrationPair pair
        = calibrationPair(*m_waveService, m_state.WaveInDeviceId, m_state.WaveOutDeviceId, rate);
    const int frames = static_cast<int>(result.delayFrames);
    if (!saveCalibratedDelay(m_settings, pair, frames)
        || !saveMonitorRoundTrip(m_settings, pair,
                                 static_cast<int>(result.monitorRoundTripFrames()))) {
        m_host.messageBox("The delay found could not be stored in "
                              + m_settings.fileName().toStdString() + ".",
                          MessageButtons::Ok);
        return;
    }
    showCalibration();
}
