/*
 * Answers device queries for the virtual sound card and opens at most one stream in each
 * direction. The record of what is open lives in open_, under the card's mutex, and the driver
 * gets a copy of it at each start. An open, and the close that a stream's destructor makes through
 * detach(), both stop the driver, edit open_ and start it again, so the clock thread never runs
 * across a change. The stream owns its recorder or source, while open_ holds only plain pointers
 * to them.
 */
#include "wave/virtual/VirtualCard.h"

#include "wave/virtual/InputSource.h"
#include "wave/virtual/OutputRecorder.h"

namespace {

constexpr uint32_t MinRate = 8000;
constexpr uint32_t MaxRate = 192000;

bool acceptable(const WAVEFORMATEX &format)
{
    // The driver steps through frames at two bytes per sample, so the block size must agree: 2 for
    // mono, 4 for stereo. Both rate limits are themselves accepted.
    return format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16
        && (format.nChannels == 1 || format.nChannels == 2)
        && format.nBlockAlign == format.nChannels * 2 && format.nSamplesPerSec >= MinRate
        && format.nSamplesPerSec <= MaxRate;
}

} // namespace

// One open direction: owns what feeds or takes its sound, and leaves the driver when it goes.
class VirtualCard::Stream : public WaveDriver
{
public:
    // Made last in an open that succeeds: from here on, going away detaches.
    Stream(VirtualCard &card, uint32_t rate, std::unique_ptr<OutputRecorder> recorder)
        : card_(card)
        , direction_(WaveDirection::Output)
        , rate_(rate)
        , recorder_(std::move(recorder))
    {
    }
    Stream(VirtualCard &card, uint32_t rate, std::unique_ptr<InputSource> source)
        : card_(card)
        , direction_(WaveDirection::Input)
        , rate_(rate)
        , source_(std::move(source))
    {
    }
    // The driver lets go of the recorder or source before they go.
    ~Stream() override { card_.detach(direction_); }

    // Takes no lock, as the driver publishes its frame count atomically. The count starts at 1.0
    // seconds, so 44100 frames at 44100 Hz read as 2.0.
    double streamTime() const override { return card_.driver_.timeNow(rate_); }

private:
    // Must outlive the stream, whose destructor calls back into it and takes its mutex.
    VirtualCard &card_;
    const WaveDirection direction_;
    const uint32_t rate_;
    // At most one of these two is set; a loopback input or an output without a file has neither.
    std::unique_ptr<OutputRecorder> recorder_;
    std::unique_ptr<InputSource> source_;
};

VirtualCard::VirtualCard(const VirtualConfig &config, VirtualDriver::Pacing pacing)
    : config_(config)
    , driver_(pacing, config.speed, config.latencyFrames, config.extraDelayFrames,
              config.wanderFrames)
{
}

VirtualCard::~VirtualCard()
{
    driver_.stop();
}

bool VirtualCard::hasDevice(WaveDirection direction) const
{
    const bool input = direction == WaveDirection::Input;
    return !unplugged_ && (input ? config_.hasInput : config_.hasOutput);
}

uint32_t VirtualCard::count(WaveDirection direction) const
{
    std::lock_guard lock(mutex_);
    return hasDevice(direction) ? 1 : 0;
}

bool VirtualCard::has(WaveDirection direction, int deviceId) const
{
    // The mutex is not recursive, so name(), describe() and details() leave the locking to this
    // call and take none themselves.
    std::lock_guard lock(mutex_);
    return hasDevice(direction) && (deviceId == WAVE_MAPPER || deviceId == 0);
}

std::string VirtualCard::name(WaveDirection direction, int deviceId) const
{
    return has(direction, deviceId) ? DeviceName : "";
}

std::optional<WaveDeviceCaps> VirtualCard::describe(WaveDirection direction, int deviceId) const
{
    if (!has(direction, deviceId))
        return std::nullopt;
    return WaveDeviceCaps {DeviceName, 2, SupportedFormats};
}

// Any rate in range opens; 44100 Hz is what a card of this kind would start at.
WaveDeviceDetails VirtualCard::details(WaveDirection direction, int deviceId) const
{
    if (!has(direction, deviceId))
        return {};
    const bool loopback
        = direction == WaveDirection::Input && config_.input == VirtualConfig::Input::Loopback;
    WaveDeviceDetails details;
    details.hostApi = "Virtual";
    details.defaultRate = 44100;
    details.hearsOutput = loopback;
    return details;
}

MMRESULT VirtualCard::checkOpen(WaveDirection direction, int deviceId,
                                const WAVEFORMATEX &format) const
{
    // Repeats the test in has() rather than calling it, because open() already holds the lock.
    if (!hasDevice(direction) || (deviceId != WAVE_MAPPER && deviceId != 0))
        return MMSYSERR_BADDEVICEID;
    const bool input = direction == WaveDirection::Input;
    const bool sameOpen = input ? open_.input != nullptr : open_.output != nullptr;
    const bool otherOpen = input ? open_.output != nullptr : open_.input != nullptr;
    if (sameOpen || (config_.halfDuplex && otherOpen))
        return MMSYSERR_ALLOCATED;
    if (!acceptable(format))
        return WAVERR_BADFORMAT;
    // One clock drives both directions.
    if (otherOpen && open_.rate != format.nSamplesPerSec)
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}

void VirtualCard::restartDriver()
{
    // Once unplugged the driver stays stopped, though remaining streams can still close through
    // detach().
    if (!unplugged_)
        driver_.start(open_);
}

WaveBackend::Opened VirtualCard::open(int deviceId, const WAVEFORMATEX &format, OutputQueue &queue)
{
    std::lock_guard lock(mutex_);
    if (const MMRESULT rc = checkOpen(WaveDirection::Output, deviceId, format))
        return refused(rc);
    driver_.stop();
    std::unique_ptr<OutputRecorder> recorder;
    if (!config_.outputFile.empty()) {
        const auto mode = driver_.pacing() == VirtualDriver::Pacing::Clock
            ? OutputRecorder::Mode::Threaded
            : OutputRecorder::Mode::Direct;
        // Null when the file cannot be created; the output then opens and plays without being
        // recorded.
        recorder = OutputRecorder::create(config_.outputFile, format.nChannels,
                                          format.nSamplesPerSec, config_.speed, mode);
    }
    open_.rate = format.nSamplesPerSec;
    open_.output = &queue;
    // Taken before the move below; moving the unique_ptr leaves the object where it is, so this
    // pointer stays good until detach() clears it.
    open_.recorder = recorder.get();
    restartDriver();
    return {MMSYSERR_NOERROR,
            std::make_unique<Stream>(*this, format.nSamplesPerSec, std::move(recorder))};
}

WaveBackend::Opened VirtualCard::open(int deviceId, const WAVEFORMATEX &format, InputQueue &queue)
{
    std::lock_guard lock(mutex_);
    if (const MMRESULT rc = checkOpen(WaveDirection::Input, deviceId, format))
        return refused(rc);
    driver_.stop();
    std::unique_ptr<InputSource> source = makeInputSource(config_, format.nSamplesPerSec);
    open_.rate = format.nSamplesPerSec;
    open_.input = &queue;
    // Null means loopback: the driver then feeds the input from its own delay line.
    open_.source = source.get();
    restartDriver();
    return {MMSYSERR_NOERROR,
            std::make_unique<Stream>(*this, format.nSamplesPerSec, std::move(source))};
}

void VirtualCard::detach(WaveDirection direction)
{
    std::lock_guard lock(mutex_);
    // Joins the clock thread, so nothing is using the queue, recorder or source when their
    // pointers are cleared and the stream frees what it owns.
    driver_.stop();
    if (direction == WaveDirection::Output) {
        open_.output = nullptr;
        open_.recorder = nullptr;
    } else {
        open_.input = nullptr;
        open_.source = nullptr;
    }
    restartDriver();
}

void VirtualCard::advance(size_t frames)
{
    std::lock_guard lock(mutex_);
    // The periods run in the calling thread; the driver ignores the call when it is paced by the
    // clock or has no stream.
    driver_.advance(frames);
}

void VirtualCard::unplug()
{
    std::lock_guard lock(mutex_);
    unplugged_ = true;
    // Stopped first, so the clock thread is out of both queues when they are told of the loss. The
    // entries in open_ stay until each stream closes.
    driver_.stop();
    if (open_.output)
        open_.output->deviceLost();
    if (open_.input)
        open_.input->deviceLost();
}
