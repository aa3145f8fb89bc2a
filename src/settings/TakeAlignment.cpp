#include "settings/TakeAlignment.h"

#include "engine/OvWaveMultitrack.h"
#include "settings/SettingsStore.h"

namespace {

// "OverdubClockShift <input> | <output> @ <rate>", in the section of the device choice. A slash in
// a name would open a subsection of the store. (The shifts kept as "OverdubShift" held the
// calibrated delay of their day as well, and are left alone.)
std::string shiftKeyName(const OvWaveMultitrack &recording)
{
    WaveService *service = recording.waveService();
    if (service == nullptr) {
        return {};
    }
    std::string name = "OverdubClockShift " + service->waveInGetDevName(recording.WaveInDeviceId())
        + " | " + service->waveOutGetDevName(recording.WaveOutDeviceId()) + " @ "
        + std::to_string(recording.SampleRate());
    for (char &c : name) {
        c = c == '/' || c == '\\' ? '_' : c;
    }
    return name;
}

std::string times(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " time" : " times");
}

} // namespace

void restoreTakeShift(OvWaveMultitrack &recording, const SettingsStore &store)
{
    const std::string name = shiftKeyName(recording);
    const SettingKey key {"SoundCard", name.c_str()};
    bool parsed = false;
    const qlonglong frames = store.get(key, QString()).toLongLong(&parsed);
    // Text that is not a number, the empty default included, hands over nullopt, while a stored 0
    // counts as a real shift.
    recording.setStoredShiftFrames(!name.empty() && parsed ? std::optional<int64_t>(frames)
                                                           : std::nullopt);
}

void keepTakeShift(const OvWaveMultitrack &recording, SettingsStore &store)
{
    const std::optional<int64_t> shift = recording.LastTake().measuredShift;
    const std::string name = shiftKeyName(recording);
    if (shift && !name.empty()) {
        const int64_t clocks = *shift - recording.CalibratedDelayFrames();
        store.save({"SoundCard", name.c_str()}, QString::number(clocks));
    }
}

std::string takeTroubleText(const TakeReport &report)
{
    std::string text;
    // A clock jump alone is no trouble the user hears: sound servers jitter that much.
    if (report.underruns + report.overruns > 0) {
        text += "; the sound card ran late (output ran dry " + times(report.underruns)
            + ", input lost sound " + times(report.overruns) + ", clock jumped "
            + times(report.jumps) + ")";
    }
    return text + takeOutOfStepText(report);
}

std::string takeOutOfStepText(const TakeReport &report)
{
    std::string text;
    if (report.outOfStep) {
        text += "; this take may be out of step with the tracks played";
    }
    if (const std::string seams = inputSeamsText(report); !seams.empty()) {
        text += "; where the clocks moved, " + seams;
    }
    return text;
}
