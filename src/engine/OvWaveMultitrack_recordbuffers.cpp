// The record side that the record and overdub runs share: placing a logical buffer in its block,
// storing what came in, writing finished blocks.

#include "OvWaveMultitrack.h"

#include "OvRawFile.h"
#include "Rounding.h"
#include "SampleLib.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

bool OvWaveMultitrack::PrepareRecordBuffer(int32_t a)
{
    const int32_t perBlock = geometry_.buffersPerBlock;
    if (a < 1 || a > static_cast<int32_t>(logicalBuffers_.size()) || perBlock < 1) {
        return false;
    }
    LogicalBuffer &buffer = logicalBuffer(a);
    buffer.physicalBlock = (a - 1) / perBlock + 1;
    const int32_t k = (a - 1) % perBlock;
    PhysicalBlock &block = physicalBlock(buffer.physicalBlock);
    if (k == 0) {
        buffer.atEnd = false;
        currentSeconds_ = roundToInt64(ConvFramesToSecs(currentFrame_));
        block.fileOffset = waveFileHeaderLength_ + (currentFrame_ - 1) * frameSize_ * 2;
        block.firstFrame = currentFrame_;
        block.loaded = true;
    }
    buffer.firstSample = k * geometry_.samplesPerBuffer;
    buffer.firstFrameOfBlock = block.firstFrame;
    currentFrame_ += geometry_.framesPerBuffer;
    return true;
}

bool OvWaveMultitrack::StoreRecordedBuffer(int32_t a, const WaveHeader &header)
{
    const int32_t first = firstRecordTrack_;
    if (a < 1 || a > static_cast<int32_t>(logicalBuffers_.size()) || first < 1) {
        return false;
    }
    const LogicalBuffer &buffer = logicalBuffer(a);
    int16_t *trackData = physicalBlock(buffer.physicalBlock).data.data() + buffer.firstSample;
    const auto *input = reinterpret_cast<const int16_t *>(header.header.lpData);
    const uint32_t bytes
        = std::min(header.header.dwBytesRecorded.load(), header.header.dwBufferLength);
    const auto n = static_cast<int32_t>(bytes / 2);
    // The device opens mono for every mode but stereo (2), so any other mode stores mono: a mode
    // read from a damaged header must not turn a recording into silence.
    const int32_t channels = deviceChannelsForMode(recordMode_);
    bool stored = false;
    if (channels == 1) {
        stored = samplelib::CopyFromMonoToOvWaveTrack(input, trackData, n, first, frameSize_);
    } else if (recordTrackCount_ == 2 && secondRecordTrack_ >= 1) {
        stored = samplelib::CopyFromStereoToOvWaveTracks(input, trackData, n, first,
                                                         secondRecordTrack_, frameSize_);
    } else {
        stored = samplelib::CopyFromStereoToOvWaveTrack(input, trackData, n, first, frameSize_, 0);
    }
    if (!stored && n > 0) {
        return false;
    }
    // A buffer the device gave back short (a lost device returns what it holds) must not leave
    // the previous round's sound in the rest of the record tracks.
    for (int64_t frame = n / channels; frame < geometry_.framesPerBuffer; ++frame) {
        int16_t *samples = trackData + frame * frameSize_;
        samples[first - 1] = 0;
        if (channels == 2 && recordTrackCount_ == 2 && secondRecordTrack_ >= 1) {
            samples[secondRecordTrack_ - 1] = 0;
        }
    }
    return true;
}

bool OvWaveMultitrack::WriteCompletedBlock(int32_t a)
{
    const int32_t perBlock = geometry_.buffersPerBlock;
    if (perBlock < 1 || a % perBlock != 0) {
        return true;
    }
    PhysicalBlock &block = physicalBlock(logicalBuffer(a).physicalBlock);
    // A block whose first buffer was never placed has no file offset of its own; written, it
    // would land on the header and leave a file that no longer opens.
    if (block.fileOffset < waveFileHeaderLength_) {
        blockWriteError_ = "a block was to be written at byte " + std::to_string(block.fileOffset)
            + ", inside the header";
        return false;
    }
    int64_t bytes = static_cast<int64_t>(block.data.size()) * 2;
    // The overdub replaces tracks inside the recording; what lies past its end is not part of it.
    if (writeWithinRecording_) {
        bytes = std::clamp<int64_t>(recordingEnd_ - block.fileOffset, 0, bytes);
    }
    blockWriteError_.clear();
    errno = 0;
    const bool written
        = bytes == 0 || (dataFile_ && dataFile_->WriteFile(block.data, bytes, block.fileOffset));
    if (!written) {
        const int reason = errno;
        blockWriteError_ = reason != 0 ? std::strerror(reason) : "the write was cut short";
        // Whatever part of the block got past the previous end is a torn piece of one block;
        // the recording ends with the last block written whole.
        if (dataFile_ && dataFile_->LengthOfFile() > writtenEnd_) {
            [[maybe_unused]] const int rc = ::truncate(recordingFileName_.c_str(), writtenEnd_);
        }
        return false;
    }
    writtenEnd_ = std::max(writtenEnd_, block.fileOffset + bytes);
    for (int32_t i = a; i > a - perBlock; --i) {
        logicalBuffer(i).filled = false;
    }
    block.loaded = false;
    TotalBytesWritten += block.samplesPerBuffer;
    return true;
}
