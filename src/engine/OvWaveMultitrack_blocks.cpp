// The procedures the runs share to bring the recording in block by block and mix it: the data
// file, LoadLogicalBuffer, MixLogicalBuffer and the mixdown's mix step.

#include "OvWaveMultitrack.h"

#include "OvRawFile.h"
#include "util/Rounding.h"
#include "SampleLib.h"

#include <algorithm>
#include <cstring>
#include <span>

bool OvWaveMultitrack::openDataFile(int32_t openMode, bool writeThrough)
{
    dataFileError_.clear();
    dataFile_ = std::make_unique<OvRawFile>(host_);
    dataFile_->Init(openMode, recordingFileName_, writeThrough);
    errno = 0;
    const bool opened = dataFile_->OpenFile();
    if (!opened) {
        dataFileError_ = std::strerror(errno != 0 ? errno : ENOENT);
    }
    // Only whole frames count: a torn last frame would mix a track's sample into another's place.
    const int64_t frameBytes = int64_t {std::max(frameSize_, 1)} * 2;
    const int64_t sampleBytes
        = std::max<int64_t>(dataFile_->LengthOfFile() - waveFileHeaderLength_, 0);
    recordingEnd_ = waveFileHeaderLength_ + sampleBytes / frameBytes * frameBytes;
    return opened;
}

void OvWaveMultitrack::closeDataFile()
{
    if (dataFile_) {
        dataFile_->CloseFile();
        dataFile_.reset();
    }
}

namespace {

// Reads a block's data from its file offset up to the end of the recording; the rest of the
// block is silence, never what an earlier block left there.
bool readBlock(OvRawFile &file, PhysicalBlock &block, int64_t recordingEnd, std::string &error)
{
    const int64_t blockBytes = int64_t(block.data.size() * sizeof(int16_t));
    const int64_t wanted = std::clamp<int64_t>(recordingEnd - block.fileOffset, 0, blockBytes);
    errno = 0;
    const bool read = file.ReadFile(std::span<int16_t>(block.data), wanted, block.fileOffset);
    const int64_t got = read ? std::clamp<int64_t>(file.NoOfBytesRead(), 0, wanted) : 0;
    std::fill(block.data.begin() + got / 2, block.data.end(), int16_t {0});
    if (!read) {
        error = std::strerror(errno != 0 ? errno : EIO);
    }
    return read;
}

} // namespace

bool OvWaveMultitrack::LoadLogicalBuffer(int32_t a)
{
    if (positioningOn_ && currentFrame_ >= stopPosition_) {
        return false;
    }
    const int32_t perBlock = geometry_.buffersPerBlock;
    if (!dataFile_ || perBlock < 1 || a < 1 || a > int32_t(logicalBuffers_.size())) {
        return false;
    }
    LogicalBuffer &buffer = logicalBuffer(a);
    const int32_t b = (a - 1) / perBlock + 1;
    const int32_t k = (a - 1) % perBlock;
    if (b > int32_t(physicalBlocks_.size())) {
        return false;
    }
    PhysicalBlock &block = physicalBlock(b);
    buffer.physicalBlock = b;
    // The end is judged by where this buffer's own samples lie in the file, so a buffer of a
    // block that holds the last frame plays nothing from past the end.
    const int64_t offset = k == 0 ? waveFileHeaderLength_ + (currentFrame_ - 1) * frameSize_ * 2
                                  : block.fileOffset + k * geometry_.bytesPerBuffer;
    if (offset >= recordingEnd_ || (k != 0 && !block.loaded)) {
        buffer.atEnd = true;
        return false;
    }
    buffer.atEnd = false;
    if (k == 0) {
        block.firstFrame = currentFrame_;
        block.fileOffset = offset;
        currentSeconds_ = roundToInt64(ConvFramesToSecs(currentFrame_));
        block.loaded = false;
        if (!readBlock(*dataFile_, block, recordingEnd_, dataFileError_)) {
            return false;
        }
        block.loaded = true;
        TotalBytesRead += geometry_.bytesPerBuffer;
    }
    buffer.firstSample = int64_t {k} * geometry_.samplesPerBuffer;
    buffer.firstFrameOfBlock = block.firstFrame;
    currentFrame_ += geometry_.framesPerBuffer;
    return true;
}

int64_t OvWaveMultitrack::framesInsideRecording(int32_t a)
{
    const LogicalBuffer &buffer = logicalBuffer(a);
    const PhysicalBlock &block = physicalBlock(buffer.physicalBlock);
    const int64_t offset = block.fileOffset + buffer.firstSample * 2;
    const int64_t frames = (recordingEnd_ - offset) / (int64_t {frameSize_} * 2);
    return std::clamp<int64_t>(frames, 0, geometry_.framesPerBuffer);
}

bool OvWaveMultitrack::MixLogicalBuffer(int32_t a, WaveHeader &header, const int32_t *enables,
                                        bool meters)
{
    LogicalBuffer &buffer = logicalBuffer(a);
    const int16_t *tracks = physicalBlock(buffer.physicalBlock).data.data() + buffer.firstSample;
    int16_t *mix = mixBuffer_.data();
    const auto n = static_cast<int32_t>(mixBuffer_.size());
    bool mixed = true;
    // The device opens mono for every mode but stereo (2), so any other mode a header may hold
    // is mixed as mono: never silence.
    if (playbackMode_ != 2) {
        mixed = samplelib::MergeOvWaveTracksIntoMono(mix, tracks, n, frameSize_, monoGains(),
                                                     enables, noOfTracks_);
    } else if (meters && fastMeters_) {
        mixed = samplelib::MergeOvWaveTracksIntoStereoPeak(mix, tracks, n, frameSize_, leftGains(),
                                                           rightGains(), enables, noOfTracks_,
                                                           buffer.peaks.data());
    } else {
        mixed = samplelib::MergeOvWaveTracksIntoStereo2(mix, tracks, n, frameSize_, leftGains(),
                                                        rightGains(), enables, noOfTracks_);
        if (mixed && meters) {
            mixed = samplelib::PeakSamples(buffer.peaks.data(), tracks,
                                           static_cast<int32_t>(geometry_.framesPerBuffer),
                                           frameSize_, playbackSettings(), noOfTracks_, 16);
        }
    }
    const auto bytes = static_cast<uint32_t>(mixBuffer_.size() * sizeof(int16_t));
    if (!mixed || bytes > header.memory.size()) {
        return false;
    }
    header.header.dwBufferLength = bytes;
    std::memcpy(header.header.lpData, mix, bytes);
    return true;
}

bool OvWaveMultitrack::MixLogicalBufferForMixdown(int32_t a, const int32_t *enables)
{
    const LogicalBuffer &buffer = logicalBuffer(a);
    const int16_t *tracks = physicalBlock(buffer.physicalBlock).data.data() + buffer.firstSample;
    const auto n = static_cast<int32_t>(mixBuffer_.size());
    // As in MixLogicalBuffer: every mode but stereo is mono.
    if (playbackMode_ != 2) {
        return samplelib::MergeOvWaveTracksIntoMono(mixBuffer_.data(), tracks, n, frameSize_,
                                                    monoGains(), enables, noOfTracks_);
    }
    return samplelib::MergeOvWaveTracksIntoStereo2(mixBuffer_.data(), tracks, n, frameSize_,
                                                   leftGains(), rightGains(), enables, noOfTracks_);
}
