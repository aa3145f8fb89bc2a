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
    return what + part(pair.hostApi) + '_' + part(pair.inputDevice) + '_' + part(pair.outputDevice)
        + '_' + QByteArray::number(pair.rate);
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
    pair.hostApi = hostApiOf(service.inputDeviceDetails(inputDeviceId),
                             service.outputDeviceDetails(outputDeviceId));
    pair.rate = rate;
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
