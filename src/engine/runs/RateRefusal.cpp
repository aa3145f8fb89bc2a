/*
 * Turns the result of opening a run's input or output device into what the user is told.
 * reportRunOpen tries the specific explanations first: for a refused format rateRefusal compares
 * the device's own rate with the run's, and for a missing driver the text names the device.
 * Whatever neither explains, success included, goes to AudioErrorHandler under the call's name
 * alone.
 */
#include "engine/runs/RateRefusal.h"

#include "engine/AudioErrorText.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"

namespace {

// "The input device "X" (Host)", as far as the service knows the device.
std::string deviceNamed(WaveService &service, OpenedFor direction, int deviceId,
                        const WaveDeviceDetails &details)
{
    const bool input = direction == OpenedFor::Input;
    const std::string name
        = input ? service.waveInGetDevName(deviceId) : service.waveOutGetDevName(deviceId);
    std::string text = input ? "The input device" : "The output device";
    // An empty name or host is left out with its quotes or brackets, so the sentence still reads
    // whole.
    if (!name.empty()) {
        text += " \"" + name + "\"";
    }
    if (!details.hostApi.empty()) {
        text += " (" + details.hostApi + ")";
    }
    return text;
}

WaveDeviceDetails detailsOf(WaveService &service, OpenedFor direction, int deviceId)
{
    return direction == OpenedFor::Input ? service.inputDeviceDetails(deviceId)
                                         : service.outputDeviceDetails(deviceId);
}

} // namespace

std::string rateRefusal(WaveService *service, OpenedFor direction, int deviceId, uint32_t rate)
{
    if (service == nullptr) {
        return {};
    }
    const bool input = direction == OpenedFor::Input;
    const WaveDeviceDetails details = detailsOf(*service, direction, deviceId);
    // With a device at 48000 and a run at 44100 the text is built; at 48000 for both, the rate
    // explains nothing and the caller falls back to the general error.
    if (details.defaultRate == 0 || details.defaultRate == rate) {
        return {};
    }
    const std::string own = std::to_string(details.defaultRate) + " Hz";
    std::string text = deviceNamed(*service, direction, deviceId, details);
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
            // This box replaces AudioErrorHandler's message, so the user sees one explanation, not
            // two.
            engine.host().messageBox(refusal, MessageButtons::Ok);
            return false;
        }
    }
    // A device that would not open because it went away (a sound server that is gone) says so
    // above the error, as a device lost during a run does.
    WaveService *service = engine.waveService();
    // deviceNamed and detailsOf take the service by reference, so without one the plain error
    // below must do.
    if (rc == MMSYSERR_NODRIVER && service != nullptr) {
        return engine.AudioErrorHandler(
            rc, fcnName,
            deviceGoneText(deviceNamed(*service, direction, deviceId,
                                       detailsOf(*service, direction, deviceId))));
    }
    return engine.AudioErrorHandler(rc, fcnName);
}
