// The record side that the record and overdub runs share: the checks before they write, placing
// a logical buffer in its block, storing what came in, writing finished blocks.

#include "engine/runs/RecordingRun.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/format/OvRawFile.h"
#include "engine/undo/JournalStep.h"
#include "samplelib/SampleLib.h"
#include "util/Rounding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

bool RecordingRun::openForWriting(int32_t channelMode, bool withinRecording)
{
    // Nothing may be stored without a record track: there is no track 0 to write to.
    if (e_.firstRecordTrack() < 1) {
        tell("No track is selected for recording.");
        return false;
    }
    std::string error;
    // Writing within the recording is an overdub's, which lines its take up by the clocks and
    // plays the recording mixed late; a monitored take is heard through the late mix too.
    if (!useGeometry(channelMode, error, withinRecording, withinRecording || monitorWanted())) {
        tell(error);
        return false;
    }
    // Refused before any device opens, rather than at the first block write.
    if (!openDataFile(OvRawFile::ReadWrite, !e_.WindowsFileBuffering())) {
        tell("Cannot open the recording file " + e_.RecordingFileName() + ": " + dataFileError_
             + ".");
        return false;
    }
    writeWithinRecording_ = withinRecording;
    arriving_.setChannels(deviceChannelsForMode(e_.RecordMode()));
    writtenEnd_ = dataFile_->LengthOfFile();
    firstFrame_ = e_.PositioningOn() ? e_.startPosition() : 1;
    punchFrame_ = firstFrame_;
    punchEnd_ = withinRecording && e_.PositioningOn() ? e_.stopPosition() : INT64_MAX;
    e_.setCurrentFrame(firstFrame_);
    e_.setDeviceFrame(firstFrame_);
    storedEnd_ = firstFrame_;
    return true;
}

void RecordingRun::startBefore(int64_t frames)
{
    firstFrame_ = punchFrame_ - std::clamp<int64_t>(frames, 0, punchFrame_ - 1);
    e_.setCurrentFrame(firstFrame_);
    e_.setDeviceFrame(firstFrame_);
    storedEnd_ = firstFrame_;
}

bool RecordingRun::allocateBlocks(bool withMixBuffer)
{
    const BufferGeometry &g = geometry_;
    if ((withMixBuffer && !AllocateMixBuffer())
        || !AllocatePhysicalBlocks(g.physicalBlockCount, g.samplesPerBuffer * g.buffersPerBlock,
                                   g.samplesPerBuffer)) {
        tell("There is not enough memory for the recording buffers.");
        return false;
    }
    return true;
}

bool RecordingRun::PrepareRecordBuffer(int32_t a)
{
    const int32_t perBlock = geometry_.buffersPerBlock;
    if (a < 1 || a > static_cast<int32_t>(logicalBuffers_.size()) || perBlock < 1) {
        return false;
    }
    LogicalBuffer &buffer = logicalBuffer(a);
    buffer.physicalBlock = (a - 1) / perBlock + 1;
    const int32_t k = (a - 1) % perBlock;
    PhysicalBlock &block = physicalBlock(buffer.physicalBlock);
    const int64_t frame = e_.currentFrame();
    if (k == 0) {
        buffer.atEnd = false;
        e_.setCurrentSeconds(roundToInt64(e_.ConvFramesToSecs(frame)));
        block.fileOffset = e_.WaveFileHeaderLength() + (frame - 1) * e_.FrameSize() * 2;
        block.firstFrame = frame;
        block.loaded = true;
    }
    buffer.firstSample = k * geometry_.samplesPerBuffer;
    buffer.firstFrameOfBlock = block.firstFrame;
    e_.setCurrentFrame(frame + geometry_.framesPerBuffer);
    return true;
}

bool RecordingRun::StoreRecordedBuffer(int32_t a, const WaveHeader &header)
{
    const int32_t first = e_.firstRecordTrack();
    const int32_t second = e_.secondRecordTrack();
    const int32_t frameSize = e_.FrameSize();
    if (a < 1 || a > static_cast<int32_t>(logicalBuffers_.size()) || first < 1) {
        return false;
    }
    const LogicalBuffer &buffer = logicalBuffer(a);
    int16_t *trackData = physicalBlock(buffer.physicalBlock).data.data() + buffer.firstSample;
    const auto *input = reinterpret_cast<const int16_t *>(header.header.lpData);
    const uint32_t bytes
        = std::min(header.header.dwBytesRecorded.load(), header.header.dwBufferLength);
    const auto n = static_cast<int32_t>(bytes / 2);
    const int32_t channels = deviceChannelsForMode(e_.RecordMode());
    if (!copyToRecordTracks(trackData, input, n)) {
        return false;
    }
    arriving_.finish(header.header);
    lastStoredBuffer_ = a;
    storedEnd_ = firstFrameOf(a) + geometry_.framesPerBuffer;
    lastStoredFrames_ = std::min<int64_t>(n / channels, geometry_.framesPerBuffer);
    // A buffer the device gave back short (a lost device returns what it holds) must not leave
    // the previous round's sound in the rest of the record tracks.
    for (int64_t frame = n / channels; frame < geometry_.framesPerBuffer; ++frame) {
        int16_t *samples = trackData + frame * frameSize;
        samples[first - 1] = 0;
        if (channels == 2 && e_.recordTrackCount() == 2 && second >= 1) {
            samples[second - 1] = 0;
        }
    }
    return true;
}

bool RecordingRun::WriteCompletedBlock(int32_t a)
{
    const int32_t perBlock = geometry_.buffersPerBlock;
    if (perBlock < 1 || a % perBlock != 0) {
        return true;
    }
    PhysicalBlock &block = physicalBlock(logicalBuffer(a).physicalBlock);
    // A block wholly before the punch holds nothing of the take: it stays as the file has it.
    const int64_t blockFrames
        = static_cast<int64_t>(block.data.size()) / std::max(e_.FrameSize(), 1);
    if (block.firstFrame + blockFrames > punchFrame_
        && !writeBlockBytes(block, static_cast<int64_t>(block.data.size()) * 2)) {
        return false;
    }
    for (int32_t i = a; i > a - perBlock; --i) {
        logicalBuffer(i).filled = false;
    }
    block.loaded = false;
    lastStoredBuffer_ = 0;
    if (static_cast<size_t>(logicalBuffer(a).physicalBlock - 1) < unwrittenBlocks_.size()) {
        unwrittenBlocks_[static_cast<size_t>(logicalBuffer(a).physicalBlock - 1)] = false;
    }
    e_.TotalBytesWritten += block.samplesPerBuffer;
    return true;
}

bool RecordingRun::StoreRecordedFrames(int32_t a, int64_t first, const int16_t *input,
                                       int64_t frames)
{
    if (a < 1 || a > static_cast<int32_t>(logicalBuffers_.size()) || e_.firstRecordTrack() < 1
        || first < 0 || first + frames > geometry_.framesPerBuffer) {
        return false;
    }
    const LogicalBuffer &buffer = logicalBuffer(a);
    int16_t *trackData = physicalBlock(buffer.physicalBlock).data.data() + buffer.firstSample
        + first * e_.FrameSize();
    const int32_t channels = deviceChannelsForMode(e_.RecordMode());
    if (!copyToRecordTracks(trackData, input, static_cast<int32_t>(frames * channels))) {
        return false;
    }
    unwrittenBlocks_.resize(physicalBlocks_.size(), false);
    unwrittenBlocks_[static_cast<size_t>(buffer.physicalBlock - 1)] = true;
    return true;
}

bool RecordingRun::copyToRecordTracks(int16_t *trackData, const int16_t *input, int32_t samples)
{
    const int32_t track = e_.firstRecordTrack();
    const int32_t second = e_.secondRecordTrack();
    const int32_t frameSize = e_.FrameSize();
    const int32_t n = samples;
    bool stored = false;
    if (deviceChannelsForMode(e_.RecordMode()) == 1) {
        stored = samplelib::CopyFromMonoToOvWaveTrack(input, trackData, n, track, frameSize);
    } else if (e_.recordTrackCount() == 2 && second >= 1) {
        stored = samplelib::CopyFromStereoToOvWaveTracks(input, trackData, n, track, second,
                                                         frameSize);
    } else {
        stored = samplelib::CopyFromStereoToOvWaveTrack(input, trackData, n, track, frameSize, 0);
    }
    return stored || n == 0;
}

bool RecordingRun::rewriteRecordTracks(int64_t frame, const int16_t *input, int64_t frames)
{
    if (frame < punchFrame_) {
        const int64_t before = std::min(punchFrame_ - frame, std::max<int64_t>(frames, 0));
        input += before * deviceChannelsForMode(e_.RecordMode());
        frames -= before;
        frame += before;
    }
    frames = std::min(frames, std::max<int64_t>(punchEnd_ - frame, 0));
    constexpr int64_t ChunkFrames = 8192;
    const int64_t frameBytes = int64_t {e_.FrameSize()} * 2;
    const int32_t channels = deviceChannelsForMode(e_.RecordMode());
    std::vector<int16_t> data;
    for (int64_t done = 0; done < frames;) {
        const int64_t offset = e_.WaveFileHeaderLength() + (frame - 1 + done) * frameBytes;
        const int64_t n
            = std::min({ChunkFrames, frames - done, (recordingEnd_ - offset) / frameBytes});
        if (n <= 0 || offset < e_.WaveFileHeaderLength() || !dataFile_) {
            return true;
        }
        data.resize(static_cast<size_t>(n * e_.FrameSize()));
        errno = 0;
        if (!dataFile_->ReadFile(data, n * frameBytes, offset)) {
            blockWriteError_
                = errno != 0 ? std::strerror(errno) : "the recording could not be read";
            return false;
        }
        if (!copyToRecordTracks(data.data(), input + done * channels,
                                static_cast<int32_t>(n * channels))
            || !journalBeforeWrite(offset, n * frameBytes)) {
            return false;
        }
        errno = 0;
        if (!dataFile_->WriteFile(data, n * frameBytes, offset)) {
            blockWriteError_ = errno != 0 ? std::strerror(errno) : "the write was cut short";
            return false;
        }
        done += n;
    }
    return true;
}

bool RecordingRun::WriteStoredBlocks()
{
    for (size_t b = 0; b < unwrittenBlocks_.size(); ++b) {
        if (!unwrittenBlocks_[b]) {
            continue;
        }
        PhysicalBlock &block = physicalBlocks_[b];
        if (!writeBlockBytes(block, static_cast<int64_t>(block.data.size()) * 2)) {
            return false;
        }
        unwrittenBlocks_[b] = false;
    }
    return true;
}

// Writes the first bytes of the block at its file offset. On a failure (a full disk, the
// file-size limit) the torn piece past the previous end is cut off again, so the recording ends
// with the last block written whole.
bool RecordingRun::writeBlockBytes(PhysicalBlock &block, int64_t bytes)
{
    // A block whose first buffer was never placed has no file offset of its own; written, it
    // would land on the header and leave a file that no longer opens.
    if (block.fileOffset < e_.WaveFileHeaderLength()) {
        blockWriteError_ = "a block was to be written at byte " + std::to_string(block.fileOffset)
            + ", inside the header";
        return false;
    }
    // The overdub replaces tracks inside the recording; what lies past its end is not part of it.
    if (writeWithinRecording_) {
        bytes = std::clamp<int64_t>(recordingEnd_ - block.fileOffset, 0, bytes);
    }
    blockWriteError_.clear();
    if (!journalBeforeWrite(block.fileOffset, bytes)) {
        return false;
    }
    errno = 0;
    const bool written
        = bytes == 0 || (dataFile_ && dataFile_->WriteFile(block.data, bytes, block.fileOffset));
    if (!written) {
        const int reason = errno;
        blockWriteError_ = reason != 0 ? std::strerror(reason) : "the write was cut short";
        // Through the descriptor: whatever else may carry the recording's name by now is not
        // this run's to cut.
        if (dataFile_ && dataFile_->LengthOfFile() > writtenEnd_) {
            dataFile_->TruncateFile(writtenEnd_);
        }
        return false;
    }
    blocksWritten_ = blocksWritten_ || bytes > 0;
    writtenEnd_ = std::max(writtenEnd_, block.fileOffset + bytes);
    return true;
}

RecordingRun::~RecordingRun()
{
    if (undoStep_ && !undoStep_->finish(e_.UndoBudget())) {
        tell("The undo step of this take could not be closed: " + undoStep_->error()
             + ". It is closed when the recording is next opened.");
    }
}

// An overdub keeps only the record tracks of the frames it writes back; a recording replaces
// whole frames.
bool RecordingRun::journalBeforeWrite(int64_t offset, int64_t bytes)
{
    if (bytes == 0 || !dataFile_) {
        return true;
    }
    uint32_t tracks = 0;
    for (const int32_t t : {e_.firstRecordTrack(), e_.secondRecordTrack()}) {
        tracks |= t >= 1 && t <= 8 ? 1U << (t - 1) : 0U;
    }
    // A take goes forward through the recording: a second of it kept at a time, one sync a
    // second, rather than one before every block.
    const int64_t secondOfFrames = int64_t {e_.SampleRate()} * e_.FrameSize() * 2;
    const StepStart start {e_.RecordingFileName(), dataFile_->descriptor(),
                           writeWithinRecording_ ? StepKind::Overdub : StepKind::Record,
                           static_cast<uint8_t>(tracks), secondOfFrames};
    const auto stride = static_cast<uint32_t>(e_.FrameSize() * 2);
    return keepBeforeWrite(undoStep_, e_.UndoBudget(), start, offset, bytes, stride,
                           writeWithinRecording_ ? tracks : 0, blockWriteError_);
}

// The block of the buffer stored last, up to that buffer's last whole frame.
bool RecordingRun::WriteUnfinishedBlock()
{
    const int32_t a = lastStoredBuffer_;
    const int32_t perBlock = geometry_.buffersPerBlock;
    if (a < 1 || perBlock < 1 || a > static_cast<int32_t>(logicalBuffers_.size())) {
        return true;
    }
    PhysicalBlock &block = physicalBlock(logicalBuffer(a).physicalBlock);
    const int64_t frames = (a - 1) % perBlock * geometry_.framesPerBuffer + lastStoredFrames_;
    if (!writeBlockBytes(block, frames * e_.FrameSize() * 2)) {
        return false;
    }
    lastStoredBuffer_ = 0;
    return true;
}

std::string RecordingRun::blockWriteFailureText() const
{
    return "Cannot write to the recording file " + e_.RecordingFileName() + ": " + blockWriteError_
        + ". Recording has stopped; everything recorded before this point is kept.";
}

bool RecordingRun::endBlockWrites()
{
    if (!WriteUnfinishedBlock()) {
        tell(blockWriteFailureText());
        return false;
    }
    const std::string lost = blocksWritten_ ? recordingLost() : std::string();
    if (!lost.empty()) {
        tell(lost);
        return false;
    }
    return true;
}

std::string RecordingRun::recordingLost()
{
    struct stat written
    {
    };
    struct stat named
    {
    };
    if (!dataFile_ || ::fstat(dataFile_->descriptor(), &written) != 0) {
        return {};
    }
    const std::string start = "The recording file " + e_.RecordingFileName();
    if (::stat(e_.RecordingFileName().c_str(), &named) != 0) {
        return start
            + " was deleted or moved while it was being recorded; what was recorded "
              "is not in a file of that name.";
    }
    if (written.st_nlink == 0 || named.st_dev != written.st_dev || named.st_ino != written.st_ino) {
        return start
            + " was replaced by another file while it was being recorded; what was "
              "recorded is not in it.";
    }
    if (!e_.headerIntact(dataFile_->descriptor())) {
        return start
            + " was emptied or overwritten while it was being recorded; it no longer "
              "holds this recording.";
    }
    return {};
}
