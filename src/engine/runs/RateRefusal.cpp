#include "engine/runs/RateRefusal.h"

#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"

std::string rateRefusal(WaveService *service, OpenedFor direction, int deviceId, uint32_t rate)
{
    if (service == nullptr) {
        return {};
    }
    const bool input = direction == OpenedFor::Input;
    const WaveDeviceDetails details
        = input ? service->inputDeviceDetails(deviceId) : service->outputDeviceDetails(deviceId);
    if (details.defaultRate == 0 || details.defaultRate == rate) {
        return {};
    }
    const std::string name
        = input ? service->waveInGetDevName(deviceId) : service->waveOutGetDevName(deviceId);
    const std::string own = std::to_string(details.defaultRate) + " Hz";
    std::string text = input ? "The input device" : "The output device";
    if (!name.empty()) {
        text += " \"" + name + "\"";
    }
    if (!details.hostApi.empty()) {
        text += " (" + details.hostApi + ")";
    }
    text += " runs at " + own + " and did not open at " + std::to_string(rate)
        + " Hz, the rate of this recording. Choose another " + (input ? "input" : "output")
        + " device in the sound card setup, or use a recording made at " + own + ".";
    return text;
}

bool reportRunOpen(OvWaveMultitrack &engine, MMRESULT rc, OpenedFor direction, int deviceId,
                   const WAVEFORMATEX &format, const std::string &fcnName)
{
    if (rc == WAVERR_BADFORMAT) {
        const std::string refusal
            = rateRefusal(engine.waveService(), direction, deviceId, format.nSamplesPerSec);
        if (!refusal.empty()) {
            engine.host().messageBox(refusal, MessageButtons::Ok);
            return false;
        }
    }
    return engine.AudioErrorHandler(rc, fcnName);
}
