// Buffer geometry, the structures a run allocates, and the wait for a device buffer.

#include "OvWaveMultitrack.h"

#include <algorithm>
#include <limits>
#include <new>

namespace {

// Longest sleep between two looks at a header's flags. The host wakes earlier when a device
// buffer completes, so this only bounds the delay when nothing wakes it.
constexpr std::chrono::milliseconds callBackPollInterval {10};

// The coarse clock ticks every 5 seconds; past this many the device is taken to be stuck.
constexpr int callBackTickLimit = 5;

bool isOutOfDeviceHands(uint32_t flags, uint32_t cbFlag)
{
    return flags == 0 || (flags & cbFlag) == cbFlag || flags == WHDR_PREPARED;
}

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

bool OvWaveMultitrack::AllocatePhysicalBlocks(int32_t count, int64_t samplesPerBlock,
                                              int64_t samplesPerBuffer)
{
    physicalBlocks_.clear();
    if (count < 0 || count > MaxNoOfBuffers || samplesPerBlock < 0
        || samplesPerBlock > MaxBufferMemoryBytes / 2 / std::max(count, 1)) {
        return false;
    }
    try {
        physicalBlocks_.resize(static_cast<size_t>(count));
        for (PhysicalBlock &block : physicalBlocks_) {
            block.samplesPerBuffer = samplesPerBuffer;
            block.data.assign(static_cast<size_t>(samplesPerBlock), 0);
        }
    } catch (const std::bad_alloc &) {
        physicalBlocks_.clear();
        return false;
    }
    return true;
}

void OvWaveMultitrack::startLogicalQueue(int32_t size)
{
    // Setup keeps the last number handed out, so a queue only set up again would start the next
    // run in the middle of a block: a made-anew queue is what every run needs.
    logicalQueue_ = OvQueue {};
    logicalQueue_.Setup(size);
}

void OvWaveMultitrack::AllocateLogicalBuffers(int32_t count, bool withPeaks)
{
    logicalBuffers_.assign(static_cast<size_t>(std::clamp(count, 0, MaxNoOfBuffers)),
                           LogicalBuffer {});
    if (!withPeaks) {
        return;
    }
    const auto tracks = static_cast<size_t>(std::clamp(noOfTracks_, 0, MaxTrackEntries));
    for (LogicalBuffer &buffer : logicalBuffers_) {
        buffer.peaks.assign(tracks, 0);
    }
}

bool OvWaveMultitrack::AllocateMixBuffer()
{
    try {
        mixBuffer_.assign(static_cast<size_t>(geometry_.mixBufferSamples), 0);
    } catch (const std::bad_alloc &) {
        mixBuffer_.clear();
        return false;
    }
    return true;
}

bool OvWaveMultitrack::AllocateWaveBuffer(WaveHeader &header, int64_t bytes)
{
    if (bytes < 0 || bytes > MaxBufferMemoryBytes) {
        return false;
    }
    try {
        header.memory.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc &) {
        FreeWaveBuffer(header);
        return false;
    }
    header.header.lpData = header.memory.data();
    header.header.dwBufferLength = static_cast<uint32_t>(bytes);
    header.header.dwBytesRecorded.store(0);
    header.header.dwFlags.store(0);
    return true;
}

void OvWaveMultitrack::FreeWaveBuffer(WaveHeader &header)
{
    std::vector<char>().swap(header.memory);
    header.header.lpData = nullptr;
    header.header.dwBufferLength = 0;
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

void OvWaveMultitrack::WaitForCallBackOld(const std::atomic<uint32_t> &CallBackBit, uint32_t cbFlag)
{
    while (!isOutOfDeviceHands(CallBackBit.load(std::memory_order_acquire), cbFlag)) {
        host_.yield(callBackPollInterval);
    }
}
