#include "settings/CalibrationSettings.h"

#include "settings/SettingsStore.h"
#include "wave/WaveService.h"

#include <QByteArray>
#include <QUrl>

namespace {

constexpr char CalibrationSection[] = "Calibration";

// One key per pair, in section "Calibration". Device names hold any character, "/" included,
// which the store would take for a subsection: the parts are percent-encoded, so every key is
// plain ASCII and no two pairs share one.
QByteArray keyName(const CalibrationPair &pair, const char *what = "ExtraDelay_")
{
    const auto part = [](const QString &text) { return QUrl::toPercentEncoding(text, {}, "_"); };
    QByteArray key = what + part(pair.hostApi) + '_' + part(pair.inputDevice) + '_'
        + part(pair.outputDevice) + '_' + QByteArray::number(pair.rate);
    // A pair at its server's own rate keeps the key it had before servers converted.
    if (pair.serverRate != 0 && pair.serverRate != pair.rate)
        key += "_on_" + QByteArray::number(pair.serverRate);
    return key;
}

// The rate a sound server runs the devices at where it converts a stream at `rate` to it.
int serverRateOf(const WaveDeviceDetails &input, const WaveDeviceDetails &output, int rate)
{
    for (const WaveDeviceDetails *details : {&output, &input}) {
        const auto own = static_cast<int>(details->defaultRate);
        if (details->runsAtOwnRate && own != 0 && own != rate)
            return own;
    }
    return 0;
}

constexpr char MonitorRoundTrip[] = "MonitorRoundTrip_";

QString hostApiOf(const WaveDeviceDetails &input, const WaveDeviceDetails &output)
{
    const QString in = QString::fromStdString(input.hostApi);
    const QString out = QString::fromStdString(output.hostApi);
    return in == out ? in : in + QLatin1Char('+') + out;
}

} // namespace

CalibrationPair calibrationPair(WaveService &service, int inputDeviceId, int outputDeviceId,
                                int rate)
{
    CalibrationPair pair;
    pair.inputDevice = QString::fromStdString(service.waveInGetDevName(inputDeviceId));
    pair.outputDevice = QString::fromStdString(service.waveOutGetDevName(outputDeviceId));
    const WaveDeviceDetails input = service.inputDeviceDetails(inputDeviceId);
    const WaveDeviceDetails output = service.outputDeviceDetails(outputDeviceId);
    pair.hostApi = hostApiOf(input, output);
    pair.rate = rate;
    pair.serverRate = serverRateOf(input, output, rate);
    return pair;
}

int CalibratedDelayFrames(const SettingsStore &store, const CalibrationPair &pair)
{
    const QByteArray name = keyName(pair);
    return store.readInt(SettingKey {CalibrationSection, name.constData()}, 0);
}

bool saveCalibratedDelay(SettingsStore &store, const CalibrationPair &pair, int frames)
{
    const QByteArray name = keyName(pair);
    return store.saveInt(SettingKey {CalibrationSection, name.constData()}, frames);
}

std::optional<int> MonitorRoundTripFrames(const SettingsStore &store, const CalibrationPair &pair)
{
    const QByteArray name = keyName(pair, MonitorRoundTrip);
    const int frames = store.readInt(SettingKey {CalibrationSection, name.constData()}, -1);
    return frames >= 0 ? std::optional<int>(frames) : std::nullopt;
}

bool saveMonitorRoundTrip(SettingsStore &store, const CalibrationPair &pair, int frames)
{
    const QByteArray name = keyName(pair, MonitorRoundTrip);
    return store.saveInt(SettingKey {CalibrationSection, name.constData()}, frames);
}
