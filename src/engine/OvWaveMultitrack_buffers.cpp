// Buffer geometry, the wave format, and the wait for a device buffer.

#include "engine/OvWaveMultitrack.h"

#include "engine/DeviceHeader.h"

#include <algorithm>
#include <limits>

namespace {

// Longest sleep between two looks at a header's flags. The host wakes earlier when a device
// buffer completes, so this only bounds the delay when nothing wakes it.
constexpr std::chrono::milliseconds callBackPollInterval {10};

// The coarse clock ticks every 5 seconds; past this many the device is taken to be stuck.
constexpr int callBackTickLimit = 5;

} // namespace

int32_t OvWaveMultitrack::effectiveBlockSize() const
{
    return ::effectiveBlockSize(blockSize_, noOfBuffers_);
}

int32_t OvWaveMultitrack::PhysicalBlockCount() const
{
    return noOfBuffers_ >= 1 ? noOfBuffers_ / effectiveBlockSize() : 0;
}

bool OvWaveMultitrack::ComputeBufferGeometry(int32_t channelMode, std::string &error)
{
    GeometrySettings settings;
    settings.timeSlice = timeSlice_;
    settings.sampleRate = sampleRate_;
    settings.noOfBuffers = noOfBuffers_;
    settings.blockSize = blockSize_;
    settings.frameSize = frameSize_;
    settings.noOfTracks = noOfTracks_;
    settings.channelMode = channelMode;
    return computeBufferGeometry(settings, geometry_, error);
}

void OvWaveMultitrack::BuildWaveFormat(WAVEFORMATEX &format, int32_t channels, int32_t rate) const
{
    if (waveCodec != 1) {
        return;
    }
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<uint16_t>(channels);
    format.nSamplesPerSec = static_cast<uint32_t>(rate);
    format.nBlockAlign = static_cast<uint16_t>(channels * 2);
    format.nAvgBytesPerSec = static_cast<uint32_t>(rate) * format.nBlockAlign;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
}

bool OvWaveMultitrack::WaitForCallBack(const std::atomic<uint32_t> &CallBackBit, uint32_t cbFlag)
{
    host_.setClockTicks(0);
    for (;;) {
        if (isOutOfDeviceHands(CallBackBit.load(std::memory_order_acquire), cbFlag)) {
            return true;
        }
        if (host_.clockTicks() > callBackTickLimit) {
            return false;
        }
        host_.yield(callBackPollInterval);
    }
}
