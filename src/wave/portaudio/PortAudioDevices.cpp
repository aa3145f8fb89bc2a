#include "wave/portaudio/PortAudioDevices.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

struct TableFormat
{
    uint32_t bit;
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
};

constexpr std::array<TableFormat, 12> CapabilityTable = {{
    {WAVE_FORMAT_1M08, 11025, 1, 8},
    {WAVE_FORMAT_1S08, 11025, 2, 8},
    {WAVE_FORMAT_1M16, 11025, 1, 16},
    {WAVE_FORMAT_1S16, 11025, 2, 16},
    {WAVE_FORMAT_2M08, 22050, 1, 8},
    {WAVE_FORMAT_2S08, 22050, 2, 8},
    {WAVE_FORMAT_2M16, 22050, 1, 16},
    {WAVE_FORMAT_2S16, 22050, 2, 16},
    {WAVE_FORMAT_4M08, 44100, 1, 8},
    {WAVE_FORMAT_4S08, 44100, 2, 8},
    {WAVE_FORMAT_4M16, 44100, 1, 16},
    {WAVE_FORMAT_4S16, 44100, 2, 16},
}};

// Without a hint, one callback every 40 ms. Through a sound server (ALSA's pulse plugin) each
// period costs several wake-ups of PortAudio's thread and of the server client's thread: an
// open output stream took 1.2% of a core with 20 ms periods and 0.65% with 40 ms ones. With a
// hint the engine's buffer settings choose, small buffers costing more.
constexpr double PeriodSeconds = 0.040;
constexpr double PeriodsBuffered = 2;
constexpr unsigned long MinPeriodFrames = 32;
constexpr double MaxPeriodSeconds = 0.100;
// Through ALSA's pulse plugin the capture times of a stream with longer periods were found to
// wander off the truth by up to 9 ms (25-35, 45 and 62 ms periods on a null sink: takes 5-9 ms
// out of step, every run) and to stay within a millisecond with periods of 5 to 20 ms. A run
// that lines its streams up by their clocks therefore takes periods no longer than this, at the
// cost of more wake-ups while it runs.
constexpr double TimedPeriodSeconds = 0.020;
// An output mixed on the audio thread is heard a period (the wait for the next callback) and
// the periods buffered after a fader moves: periods of about 5 ms keep that within 25 ms through
// a sound server, at the cost of more wake-ups while it plays.
//
// A whole power of two frames, as a sound server's graph runs in such quanta and takes the
// smallest one its clients ask for, rounded down: 221 frames (5 ms at 44100 Hz) put a PipeWire
// graph at 128-frame quanta of 2.9 ms, under which a program that records the desktop without
// realtime scheduling lost a quantum in every other second played; 256 frames leave the graph at
// 256, and nothing was lost.
constexpr double LivePeriodSeconds = 0.005;

// The largest power of two that is at most `frames`, and no less than the shortest period.
unsigned long powerOfTwoAtMost(unsigned long frames)
{
    return std::max(std::bit_floor(frames), MinPeriodFrames);
}

// The power of two nearest LivePeriodSeconds at `rate`, as a ratio: 256 frames at 44100 and
// 48000 Hz, 128 at 32000 and 22050 Hz.
unsigned long livePeriodFrames(uint32_t rate)
{
    const double frames = rate * LivePeriodSeconds;
    const unsigned long below = powerOfTwoAtMost(static_cast<unsigned long>(frames));
    return frames / below > 2.0 * below / frames ? 2 * below : below;
}

int channelsOf(const PaDeviceInfo &info, WaveDirection direction)
{
    return direction == WaveDirection::Input ? info.maxInputChannels : info.maxOutputChannels;
}

WAVEFORMATEX tableFormat(const TableFormat &entry)
{
    WAVEFORMATEX format;
    format.nChannels = entry.channels;
    format.nSamplesPerSec = entry.rate;
    format.wBitsPerSample = entry.bits;
    format.nBlockAlign = static_cast<uint16_t>(entry.channels * entry.bits / 8);
    format.nAvgBytesPerSec = entry.rate * format.nBlockAlign;
    return format;
}

bool supports(PaDeviceIndex device, WaveDirection direction, const TableFormat &entry)
{
    const StreamRequest request = streamRequest(device, direction, tableFormat(entry));
    const PaStreamParameters *parameters = &request.parameters;
    const bool input = direction == WaveDirection::Input;
    return Pa_IsFormatSupported(input ? parameters : nullptr, input ? nullptr : parameters,
                                request.sampleRate)
        == paFormatIsSupported;
}

} // namespace

PortAudioDevices PortAudioDevices::enumerate(bool libraryReady)
{
    PortAudioDevices devices;
    const PaDeviceIndex count = libraryReady ? Pa_GetDeviceCount() : 0;
    for (PaDeviceIndex index = 0; index < count; ++index) {
        const PaDeviceInfo *info = Pa_GetDeviceInfo(index);
        if (info == nullptr)
            continue;
        if (info->maxInputChannels > 0)
            devices.inputs_.push_back(index);
        if (info->maxOutputChannels > 0)
            devices.outputs_.push_back(index);
    }
    return devices;
}

const std::vector<PaDeviceIndex> &PortAudioDevices::list(WaveDirection direction) const
{
    return direction == WaveDirection::Input ? inputs_ : outputs_;
}

uint32_t PortAudioDevices::count(WaveDirection direction) const
{
    return static_cast<uint32_t>(list(direction).size());
}

std::optional<PaDeviceIndex> PortAudioDevices::resolve(WaveDirection direction, int deviceId) const
{
    const auto &devices = list(direction);
    if (deviceId == WAVE_MAPPER) {
        // Without devices the library may not be initialised, and must not be asked.
        if (devices.empty())
            return std::nullopt;
        const PaDeviceIndex device = direction == WaveDirection::Input
            ? Pa_GetDefaultInputDevice()
            : Pa_GetDefaultOutputDevice();
        if (device == paNoDevice)
            return std::nullopt;
        return device;
    }
    if (deviceId < 0 || static_cast<size_t>(deviceId) >= devices.size())
        return std::nullopt;
    return devices[static_cast<size_t>(deviceId)];
}

WaveDeviceCaps describeDevice(PaDeviceIndex device, WaveDirection direction)
{
    WaveDeviceCaps caps;
    const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
    if (info == nullptr)
        return caps;
    caps.name = info->name ? info->name : "";
    caps.channels = static_cast<uint16_t>(std::clamp(channelsOf(*info, direction), 0, 0xFFFF));
    for (const TableFormat &entry : CapabilityTable) {
        if (entry.channels <= caps.channels && supports(device, direction, entry))
            caps.formats |= entry.bit;
    }
    return caps;
}

static unsigned long headerPeriodFrames(uint32_t rate, const WaveBufferHint &hint)
{
    const auto frames = [rate](double seconds) {
        return std::max(static_cast<unsigned long>(std::lround(rate * seconds)), MinPeriodFrames);
    };
    if (hint.framesPerHeader == 0)
        return frames(hint.timed ? TimedPeriodSeconds : PeriodSeconds);
    const unsigned long header = hint.framesPerHeader;
    if (!hint.timed)
        return std::clamp(header, MinPeriodFrames, frames(MaxPeriodSeconds));
    const unsigned long longest = frames(TimedPeriodSeconds);
    const unsigned long periods = (header + longest - 1) / longest;
    return std::max((header + periods - 1) / periods, MinPeriodFrames);
}

unsigned long periodFrames(uint32_t rate, const WaveBufferHint &hint)
{
    const unsigned long frames = headerPeriodFrames(rate, hint);
    if (!hint.live)
        return frames;
    return powerOfTwoAtMost(std::min(frames, livePeriodFrames(rate)));
}

StreamRequest streamRequest(PaDeviceIndex device, WaveDirection direction,
                            const WAVEFORMATEX &format, const WaveBufferHint &hint)
{
    StreamRequest request {};
    request.sampleRate = format.nSamplesPerSec;
    request.framesPerBuffer = periodFrames(format.nSamplesPerSec, hint);
    const double period = static_cast<double>(request.framesPerBuffer) / format.nSamplesPerSec;
    PaStreamParameters &parameters = request.parameters;
    parameters.device = device;
    parameters.channelCount = format.nChannels;
    // The wave service's 8-bit samples are unsigned, as PortAudio's paUInt8.
    parameters.sampleFormat = format.wBitsPerSample == 8 ? paUInt8 : paInt16;
    // At least two periods, so that a late callback does not leave a gap in the sound, and no
    // less than the device can do (its safe latency without a hint).
    parameters.suggestedLatency = PeriodsBuffered * period;
    if (const PaDeviceInfo *info = Pa_GetDeviceInfo(device)) {
        const bool input = direction == WaveDirection::Input;
        const double least = hint.framesPerHeader > 0
            ? (input ? info->defaultLowInputLatency : info->defaultLowOutputLatency)
            : (input ? info->defaultHighInputLatency : info->defaultHighOutputLatency);
        parameters.suggestedLatency = std::max(parameters.suggestedLatency, least);
    }
    parameters.hostApiSpecificStreamInfo = nullptr;
    return request;
}

MMRESULT resultOf(PaError error)
{
    switch (error) {
    case paNoError:
        return MMSYSERR_NOERROR;
    case paInvalidDevice:
        return MMSYSERR_BADDEVICEID;
    case paDeviceUnavailable:
        return MMSYSERR_ALLOCATED;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
        return WAVERR_BADFORMAT;
    // Every stream here has one direction, so PortAudio's ALSA code means by it a device that
    // would not open at all: a plugin whose sound server is gone.
    case paBadIODeviceCombination:
        return MMSYSERR_NODRIVER;
    case paInsufficientMemory:
        return MMSYSERR_NOMEM;
    default:
        return MMSYSERR_ERROR;
    }
}

std::string deviceName(PaDeviceIndex device)
{
    const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
    return info != nullptr && info->name != nullptr ? info->name : "";
}

WaveDeviceDetails deviceDetails(PaDeviceIndex device)
{
    WaveDeviceDetails details;
    const PaDeviceInfo *info = Pa_GetDeviceInfo(device);
    if (info == nullptr)
        return details;
    if (const PaHostApiInfo *api = Pa_GetHostApiInfo(info->hostApi); api && api->name) {
        details.hostApi = api->name;
        details.runsAtOwnRate = api->type == paJACK;
    }
    if (info->defaultSampleRate > 0 && info->defaultSampleRate < 1e6)
        details.defaultRate = static_cast<uint32_t>(std::lround(info->defaultSampleRate));
    return details;
}
