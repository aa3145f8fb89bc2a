/*
 * Carries the steps that runs of the engine share: registering with it, sizing and allocating
 * buffers, opening the recording, loading and mixing it buffer by buffer, and ending. Geometry
 * comes first, since the mix buffer, the block layout and the loading arithmetic are read from it,
 * and the recording must be open before anything is loaded. LoadLogicalBuffer then fills blocks
 * from the engine's current frame and moves that frame on, and PutLogicalBuffer hands the result
 * to an output header. That header gets either a finished mix or, once mixLate has succeeded, the
 * raw track frames. Click, input monitoring and late metering hang on that same late mix and do
 * nothing without it.
 */
#include "engine/runs/EngineRun.h"

#include "engine/AudioErrorText.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/format/OvRawFile.h"
#include "engine/runs/ClickTrack.h"
#include "engine/runs/HeardLevels.h"
#include "engine/runs/LateMix.h"
#include "engine/runs/LiveMonitor.h"
#include "engine/runs/MeterLevels.h"
#include "engine/runs/MixdownMix.h"
#include "engine/runs/RunDevices.h"
#include "samplelib/SampleLib.h"
#include "util/Rounding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>

EngineRun::EngineRun(OvWaveMultitrack &engine)
    : e_(engine)
    , host_(engine.host())
    , waveService_(engine.waveService())
{
    // The engine holds a plain pointer to this object from here on, and the destructor takes it
    // back, so the pointer does not outlast the run.
    e_.setActiveRun(this);
}

// The record device is free again whichever way the run left: nothing else would ever set it
// back, and the window offers the tracks' sound files only while it is free.
EngineRun::~EngineRun()
{
    // Does nothing when stopAndClose has already closed the recording; it matters for a run that
    // leaves without reaching one of the endings.
    closeDataFile();
    if (markedRecDeviceBusy_) {
        e_.runState().recordDeviceReleased();
    }
    e_.setActiveRun(nullptr);
}

bool EngineRun::useGeometry(int32_t channelMode, std::string &error, bool timed, bool live)
{
    if (!e_.ComputeBufferGeometry(channelMode, error)) {
        return false;
    }
    // Copied only after the engine accepted the settings, so a refused channel mode leaves the run
    // with the geometry it had.
    geometry_ = e_.bufferGeometry();
    // The devices' own buffering follows the run's buffers.
    if (waveService_ != nullptr) {
        waveService_->setBufferHint({static_cast<uint32_t>(geometry_.framesPerBuffer),
                                     static_cast<uint32_t>(e_.NoOfBuffers()), timed, live});
    }
    return true;
}

void EngineRun::useGeometry(const BufferGeometry &geometry)
{
    geometry_ = geometry;
    e_.setBufferGeometry(geometry);
}

// Makes count blocks of zeroed 16-bit samples, replacing whatever blocks there were. After a false
// return the run has no blocks at all, and a count of 0 succeeds with none.
bool EngineRun::AllocatePhysicalBlocks(int32_t count, int64_t samplesPerBlock,
                                       int64_t samplesPerBuffer)
{
    physicalBlocks_.clear();
    // The limit is divided down rather than the request multiplied up, so a huge samplesPerBlock
    // cannot overflow the check. Halving turns bytes into samples: with 4 blocks each may hold an
    // eighth of MaxBufferMemoryBytes in samples, which together is exactly that many bytes. The
    // max keeps a count of 0 from dividing by zero.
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
        // Memory may run out partway through the loop, so the blocks already filled are given back
        // too.
        physicalBlocks_.clear();
        return false;
    }
    return true;
}

void EngineRun::startLogicalQueue(int32_t size)
{
    // A fresh queue object drops whatever an earlier use left before the new size is set.
    logicalQueue_ = OvQueue {};
    logicalQueue_.Setup(size);
}

void EngineRun::AllocateLogicalBuffers(int32_t count, bool withPeaks)
{
    // Every entry is replaced, so block numbers, end marks and peaks from an earlier allocation do
    // not carry over.
    logicalBuffers_.assign(static_cast<size_t>(std::clamp(count, 0, MaxNoOfBuffers)),
                           LogicalBuffer {});
    if (!withPeaks) {
        return;
    }
    const auto tracks = static_cast<size_t>(
        std::clamp(e_.NoOfTracks(), 0, int32_t {OvWaveMultitrack::MaxTrackEntries}));
    for (LogicalBuffer &buffer : logicalBuffers_) {
        buffer.peaks.assign(tracks, 0);
        buffer.clipped.assign(tracks, 0);
    }
}

// The size comes from geometry_, so useGeometry must have succeeded first. The mixing methods take
// their sample count from this buffer's size, not from the geometry again.
bool EngineRun::AllocateMixBuffer()
{
    try {
        mixBuffer_.assign(static_cast<size_t>(geometry_.mixBufferSamples), 0);
    } catch (const std::bad_alloc &) {
        mixBuffer_.clear();
        return false;
    }
    return true;
}

void EngineRun::startFlags(RunKind kind)
{
    e_.runState().started(kind);
    // Read after started(), because that call decides by the kind of run whether the record device
    // is taken. The answer is kept so that the destructor releases the device only for a run that
    // found it marked busy.
    markedRecDeviceBusy_ = !e_.RecDeviceFree();
    e_.forgetHeaderUpdate();
}

void EngineRun::startProgress()
{
    if (e_.oProgress == nullptr) {
        return;
    }
    const int64_t length = dataFile_ ? dataFile_->LengthOfFile() : 0;
    // FrameSize counts 16-bit samples, hence the further division by 2. With a 44-byte header, 4
    // samples per frame and a file of 8044 bytes the maximum is 8000 / 4 / 2 = 1000 frames. The
    // recording has to be open by now for its length to count.
    e_.startProgress((length - e_.WaveFileHeaderLength()) / e_.FrameSize() / 2);
}

void EngineRun::stopAndClose()
{
    e_.runState().over();
    closeDataFile();
}

bool EngineRun::interruptedEnd(bool playDeviceFree)
{
    e_.runState().interrupted();
    e_.runState().deviceReleased(playDeviceFree);
    e_.ResetChannelMeters();
    // The constant false lets a run finish with "return interruptedEnd()" and report failure in
    // the same step.
    return false;
}

bool EngineRun::normalEnd(bool kept, bool playDeviceFree)
{
    // The outcome is recorded before the pending header is written, and the header goes out after
    // stopAndClose has closed the run's own handle, provided the run calls the two in that order.
    e_.runState().ended(kept);
    e_.runState().deviceReleased(playDeviceFree);
    // Not into a file that is no longer the recording.
    if (kept) {
        e_.writePendingHeader();
    }
    e_.ResetChannelMeters();
    return kept;
}

bool EngineRun::endBeforeDevice()
{
    stopAndClose();
    // No device was opened, so the default argument reports the playback device as free.
    return interruptedEnd();
}

bool EngineRun::streamCallSucceeded(MMRESULT rc, const std::string &fcnName)
{
    // The extra line needs both the no-driver result and a run that names its activity; any other
    // result goes to the handler with an empty text.
    const bool lost = rc == MMSYSERR_NODRIVER && activity() != nullptr;
    return e_.AudioErrorHandler(rc, fcnName, lost ? deviceLostText(activity()) : std::string());
}

void EngineRun::tell(const std::string &text)
{
    host_.messageBox(text, MessageButtons::Ok);
}

void EngineRun::yield(bool workWaiting)
{
    host_.yield(runYieldSleepFor(workWaiting));
}

bool EngineRun::openDataFile(int32_t openMode, bool writeThrough)
{
    dataFileError_.clear();
    dataFile_ = std::make_unique<OvRawFile>(host_);
    dataFile_->Init(openMode, e_.RecordingFileName(), writeThrough);
    // Cleared first so that a failure reports its own cause and not a leftover from an earlier
    // call. If the open fails without setting errno, ENOENT stands in.
    errno = 0;
    const bool opened = dataFile_->OpenFile();
    if (!opened) {
        dataFileError_ = std::strerror(errno != 0 ? errno : ENOENT);
    }
    // Only whole frames count: a torn last frame would mix a track's sample into another's place.
    const int64_t headerLength = e_.WaveFileHeaderLength();
    // Example: a 44-byte header and 3 samples per frame make 6-byte frames. A 60-byte file has 16
    // sample bytes, of which 16 / 6 * 6 = 12 count, so recordingEnd_ is 56. A file shorter than
    // its header counts as zero sample bytes, which puts the end right at the header and leaves
    // nothing to load.
    const int64_t frameBytes = int64_t {std::max(e_.FrameSize(), 1)} * 2;
    const int64_t sampleBytes = std::max<int64_t>(dataFile_->LengthOfFile() - headerLength, 0);
    recordingEnd_ = headerLength + sampleBytes / frameBytes * frameBytes;
    return opened;
}

void EngineRun::closeDataFile()
{
    // May be called repeatedly: after the first call there is no file object left to close.
    if (dataFile_) {
        dataFile_->CloseFile();
        dataFile_.reset();
    }
}

int64_t EngineRun::dataFileLength() const
{
    return dataFile_ && dataFile_->IsOpen("") ? dataFile_->LengthOfFile() : -1;
}

namespace {

// Reads a block's data from its file offset up to the end of the recording; the rest of the
// block is silence, never what an earlier block left there.
bool readBlock(OvRawFile &file, PhysicalBlock &block, int64_t recordingEnd, std::string &error)
{
    const int64_t blockBytes = int64_t(block.data.size() * sizeof(int16_t));
    // Example: with recordingEnd 1044, a block at offset 844 and 400 bytes of room, 200 bytes are
    // asked for. After a full read the samples from index 100 on are zeroed.
    const int64_t wanted = std::clamp<int64_t>(recordingEnd - block.fileOffset, 0, blockBytes);
    errno = 0;
    const bool read = file.ReadFile(std::span<int16_t>(block.data), wanted, block.fileOffset);
    // A failed read counts as zero bytes, so the whole block turns silent. A read that succeeds
    // but comes up short is not an error here; only its missing part becomes silence.
    const int64_t got = read ? std::clamp<int64_t>(file.NoOfBytesRead(), 0, wanted) : 0;
    std::fill(block.data.begin() + got / 2, block.data.end(), int16_t {0});
    if (!read) {
        error = std::strerror(errno != 0 ? errno : EIO);
    }
    return read;
}

} // namespace

// Buffers of one block must be loaded in order from its first, because only that one reads the
// file and the others point into what it read. The engine's current frame moves on only when the
// load succeeds.
bool EngineRun::LoadLogicalBuffer(int32_t a)
{
    // The stop position is exclusive: a buffer may begin just before it, but not on it.
    if (e_.PositioningOn() && e_.currentFrame() >= e_.stopPosition()) {
        return false;
    }
    const int32_t perBlock = geometry_.buffersPerBlock;
    if (!dataFile_ || perBlock < 1 || a < 1 || a > int32_t(logicalBuffers_.size())) {
        return false;
    }
    LogicalBuffer &buffer = logicalBuffer(a);
    // Splits the one-based buffer number into a one-based block b and a zero-based place k within
    // it. With 4 buffers per block, buffer 6 gives b = 5 / 4 + 1 = 2 and k = 5 % 4 = 1.
    const int32_t b = (a - 1) / perBlock + 1;
    const int32_t k = (a - 1) % perBlock;
    if (b > int32_t(physicalBlocks_.size())) {
        return false;
    }
    PhysicalBlock &block = physicalBlock(b);
    buffer.physicalBlock = b;
    const int64_t frame = e_.currentFrame();
    // The end is judged by where this buffer's own samples lie in the file, so a buffer of a
    // block that holds the last frame plays nothing from past the end.
    const int64_t offset = k == 0 ? e_.WaveFileHeaderLength() + (frame - 1) * e_.FrameSize() * 2
                                  : block.fileOffset + k * geometry_.bytesPerBuffer;
    // The second condition stops the later buffers of a block whose read failed, which would
    // otherwise play its silence as if it were the recording.
    if (offset >= recordingEnd_ || (k != 0 && !block.loaded)) {
        buffer.atEnd = true;
        return false;
    }
    buffer.atEnd = false;
    if (k == 0) {
        block.firstFrame = frame;
        block.fileOffset = offset;
        e_.setCurrentSeconds(roundToInt64(e_.ConvFramesToSecs(frame)));
        // Cleared before the read, so that a failure leaves the block marked unusable and not with
        // the mark of its previous contents.
        block.loaded = false;
        if (!readBlock(*dataFile_, block, recordingEnd_, dataFileError_)) {
            return false;
        }
        block.loaded = true;
    }
    buffer.firstSample = int64_t {k} * geometry_.samplesPerBuffer;
    buffer.firstFrameOfBlock = block.firstFrame;
    // Moves on by a whole buffer even when the recording ends inside this one; the next load then
    // finds its offset at or past the end. framesInsideRecording tells how much of the buffer is
    // real.
    e_.setCurrentFrame(frame + geometry_.framesPerBuffer);
    return true;
}

// Valid once LoadLogicalBuffer has placed the buffer, as it relies on the block number and first
// sample set there. With the block at byte 44, firstSample 200, recordingEnd_ 1044 and 2 samples
// per frame, (1044 - 444) / 4 = 150 frames remain, cut to framesPerBuffer if that is smaller.
int64_t EngineRun::framesInsideRecording(int32_t a)
{
    const LogicalBuffer &buffer = logicalBuffer(a);
    const PhysicalBlock &block = physicalBlock(buffer.physicalBlock);
    const int64_t offset = block.fileOffset + buffer.firstSample * 2;
    const int64_t frames = (recordingEnd_ - offset) / (int64_t {e_.FrameSize()} * 2);
    return std::clamp<int64_t>(frames, 0, geometry_.framesPerBuffer);
}

int64_t EngineRun::framesInsideSpan(int32_t a)
{
    const int64_t inside = framesInsideRecording(a);
    if (!e_.PositioningOn()) {
        return inside;
    }
    const LogicalBuffer &buffer = logicalBuffer(a);
    const int64_t first
        = buffer.firstFrameOfBlock + buffer.firstSample / std::max(e_.FrameSize(), 1);
    // The stop frame itself is left out: a buffer starting at frame 101 with a stop position of
    // 151 keeps 50 frames, 101 to 150. The result is 0 when the buffer starts at or past the stop.
    return std::clamp<int64_t>(e_.stopPosition() - first, 0, inside);
}

int64_t EngineRun::firstFrameOf(int32_t a)
{
    const LogicalBuffer &buffer = logicalBuffer(a);
    // firstSample counts samples from the start of the block, so it is divided by the frame size:
    // a block starting at frame 1001 with firstSample 400 and 2 samples per frame gives frame
    // 1201.
    return buffer.firstFrameOfBlock + buffer.firstSample / std::max(e_.FrameSize(), 1);
}

int64_t EngineRun::framesLeftInSpan() const
{
    const int64_t frameBytes = int64_t {std::max(e_.FrameSize(), 1)} * 2;
    // One past the last frame, to match the exclusive stop position: 1000 whole frames give 1001,
    // and from current frame 1 that leaves 1000.
    int64_t end = (recordingEnd_ - e_.WaveFileHeaderLength()) / frameBytes + 1;
    if (e_.PositioningOn()) {
        end = std::min(end, e_.stopPosition());
    }
    return std::max<int64_t>(end - e_.currentFrame(), 0);
}

bool EngineRun::MixLogicalBuffer(int32_t a, WaveHeader &header, const int32_t *enables, bool meters)
{
    LogicalBuffer &buffer = logicalBuffer(a);
    const int16_t *tracks = physicalBlock(buffer.physicalBlock).data.data() + buffer.firstSample;
    int16_t *mix = mixBuffer_.data();
    const auto n = static_cast<int32_t>(mixBuffer_.size());
    const int32_t frameSize = e_.FrameSize();
    const int32_t noOfTracks = e_.NoOfTracks();
    bool mixed = true;
    // The device opens mono for every mode but stereo (2), so any other mode a header may hold
    // is mixed as mono: never silence.
    if (e_.PlaybackMode() != 2) {
        mixed = samplelib::MergeOvWaveTracksIntoMono(mix, tracks, n, frameSize, e_.monoGains(),
                                                     enables, noOfTracks);
    } else if (meters && e_.FastMeters()) {
        mixed = samplelib::MergeOvWaveTracksIntoStereoPeak(mix, tracks, n, frameSize,
                                                           e_.leftGains(), e_.rightGains(), enables,
                                                           noOfTracks, buffer.peaks.data());
    } else {
        mixed = samplelib::MergeOvWaveTracksIntoStereo2(mix, tracks, n, frameSize, e_.leftGains(),
                                                        e_.rightGains(), enables, noOfTracks);
        if (mixed && meters) {
            mixed = samplelib::PeakSamples(buffer.peaks.data(), tracks,
                                           static_cast<int32_t>(geometry_.framesPerBuffer),
                                           frameSize, e_.playbackSettings(), noOfTracks, 16);
        }
    }
    if (mixed && meters) {
        markClips(buffer, tracks);
    }
    const auto bytes = static_cast<uint32_t>(mixBuffer_.size() * sizeof(int16_t));
    // Checked before the copy, since the mix must fit the memory the header owns. On failure the
    // header's length and data stay untouched.
    if (!mixed || bytes > header.memory.size()) {
        return false;
    }
    header.header.dwBufferLength = bytes;
    std::memcpy(header.header.lpData, mix, bytes);
    return true;
}

bool EngineRun::mixLate(OutputDevice &output, const int32_t *enables, HeardLevels *levels,
                        int64_t firstFrame)
{
    const LateMix::Tables tables {e_.leftGains(), e_.rightGains(), e_.monoGains(), enables,
                                  e_.playbackVolumes()};
    auto mix = std::make_unique<LateMix>(tables, e_.NoOfTracks(), e_.FrameSize(),
                                         e_.PlaybackMode() == 2);
    const bool measures = levels != nullptr && mix->measureInto(*levels, firstFrame);
    // The output gets a plain pointer while the run keeps ownership, so the mix must outlive the
    // output's use of it. If the output refuses, the local mix is destroyed on return and lateMix_
    // stays as it was, which keeps PutLogicalBuffer on the ordinary mix.
    if (!output.setMix(mix.get())) {
        return false;
    }
    lateMix_ = std::move(mix);
    // Set together with lateMix_, so stampLevels can use the mix without a null check whenever
    // this is true.
    lateLevels_ = measures;
    return true;
}

void EngineRun::stampLevels(HeardLevels &levels, int32_t a, bool meters)
{
    if (lateLevels_) {
        lateMix_->setMeasuring(meters);
    } else if (meters) {
        levels.push(levelsOf(a));
    }
}

void EngineRun::startClick()
{
    const ClickSettings &settings = e_.Click();
    // With the click off no object is made, and mixValuesChanged only adjusts an existing one.
    if (!settings.on) {
        return;
    }
    click_ = std::make_unique<ClickTrack>(
        e_.RecordingTempo().value_or(OvWaveMultitrack::DefaultTempo),
        static_cast<uint32_t>(std::max(e_.SampleRate(), 1)), e_.PlaybackMode() == 2);
    click_->set(true, settings.level);
}

void EngineRun::hearClick(int64_t firstFrame, uint64_t leadIn, int64_t earliest, int64_t end)
{
    // Needs both startClick and a successful mixLate beforehand; otherwise it has no effect. The
    // limits are set before the mix receives the click, so it is not heard without them.
    if (lateMix_ && click_) {
        click_->setEarliest(earliest);
        click_->setEnd(end);
        lateMix_->setClick(click_.get(), firstFrame, leadIn);
    }
}

int64_t EngineRun::countInFrames() const
{
    return click_
        ? click_->barFrames(std::clamp(e_.Click().countInBars, 0, ClickSettings::MaxCountInBars))
        : 0;
}

int64_t EngineRun::preRollFrames(int64_t start) const
{
    if (!e_.PositioningOn()) {
        return 0;
    }
    const ClickSettings &settings = e_.Click();
    const auto rate = static_cast<uint32_t>(std::max(e_.SampleRate(), 1));
    // The temporary ClickTrack serves only to work out bar lengths from the tempo, so the pre-roll
    // does not depend on the click being on.
    const int64_t frames = e_.RecordingTempo()
        ? ClickTrack(*e_.RecordingTempo(), rate, false)
              .barFrames(std::clamp(settings.preRollBars, 0, ClickSettings::MaxPreRollBars))
        : std::llround(std::clamp(settings.preRollSeconds, 0.0, ClickSettings::MaxPreRollSeconds)
                       * rate);
    // Keeps the start at frame 1 or later: 2 seconds at 44100 make 88200 frames, but a take
    // starting at frame 1000 gets 999.
    return std::clamp<int64_t>(frames, 0, std::max<int64_t>(start - 1, 0));
}

// Passes changed gains, click and monitor settings to whichever helpers the run has made. It can
// be const because it changes the objects behind the pointers, not the pointers themselves.
void EngineRun::mixValuesChanged() const
{
    if (lateMix_) {
        lateMix_->publish();
    }
    if (click_) {
        click_->set(e_.Click().on, e_.Click().level);
    }
    if (monitor_) {
        monitor_->publish(monitored(e_.firstRecordTrack()), monitored(e_.secondRecordTrack()));
    }
}

bool EngineRun::monitored(int track) const
{
    // Track 0 means no track, and testing it first keeps it from being looked up.
    return track >= 1 && e_.TrackMonitorSetting(track) != OvWaveMultitrack::TrackMonitorOff;
}

bool EngineRun::monitorWanted() const
{
    return monitored(e_.firstRecordTrack()) || monitored(e_.secondRecordTrack());
}

void EngineRun::monitorInput(InputDevice &input, int32_t inputChannels, int inputDeviceId)
{
    if (!lateMix_ || waveService_ == nullptr) {
        return;
    }
    // Tested before a monitor is built, so an input that hears the output never gets a tap. The
    // remark appears only if a record track has its monitor on.
    if (waveService_->inputDeviceDetails(inputDeviceId).hearsOutput) {
        if (monitorWanted()) {
            host_.remark(monitorWouldFeedBack);
        }
        return;
    }
    // Where the input goes in the tracks: the left or only channel to the first record track,
    // the right one to the second when two record.
    const int first = e_.firstRecordTrack();
    // 0 stands for no second track, used when the input is not stereo or a single track records;
    // monitored() answers false for it.
    const int second
        = inputChannels == 2 && e_.recordTrackCount() == 2 ? e_.secondRecordTrack() : 0;
    auto monitor = std::make_unique<LiveMonitor>(e_.leftGains(), e_.rightGains(), e_.monoGains(),
                                                 inputChannels, first, second);
    // Published before the input gets its tap, so the first sound that comes through already meets
    // the right on and off settings.
    monitor->publish(monitored(first), monitored(second));
    if (!input.setTap(monitor.get())) {
        return;
    }
    monitor_ = std::move(monitor);
    // Connected last, once the input has accepted the tap; an input that refuses leaves the late
    // mix without a monitor.
    lateMix_->setMonitor(monitor_.get());
}

int64_t EngineRun::trackBufferBytes() const
{
    return geometry_.framesPerBuffer * std::max(e_.FrameSize(), 1) * int64_t {sizeof(int16_t)};
}

int64_t EngineRun::outputHeaderBytes() const
{
    // Takes the larger of the two layouts, so the same headers serve whichever way
    // PutLogicalBuffer goes. If a device buffer takes 4096 bytes and 1024 frames of 8 samples take
    // 16384, the header needs 16384.
    return std::max<int64_t>(geometry_.deviceBufferBytes, trackBufferBytes());
}

bool EngineRun::PutLogicalBuffer(int32_t a, WaveHeader &header, const int32_t *enables, bool meters)
{
    // Levels the late mix measures are not taken here as well.
    return lateMix_ ? stageLogicalBuffer(a, header, enables, meters && !lateLevels_)
                    : MixLogicalBuffer(a, header, enables, meters);
}

// The peaks are the ones the mix would have taken: none in mono, the tracks that play in stereo.
bool EngineRun::stageLogicalBuffer(int32_t a, WaveHeader &header, const int32_t *enables,
                                   bool meters)
{
    LogicalBuffer &buffer = logicalBuffer(a);
    const int16_t *tracks = physicalBlock(buffer.physicalBlock).data.data() + buffer.firstSample;
    const int64_t bytes = trackBufferBytes();
    // Refused before any peaks are taken or bytes copied, so a header that is too small leaves the
    // buffer's levels unchanged.
    if (bytes > int64_t(header.memory.size())) {
        return false;
    }
    if (meters && e_.PlaybackMode() == 2) {
        if (!samplelib::PeakSamples(buffer.peaks.data(), tracks,
                                    static_cast<int32_t>(geometry_.framesPerBuffer), e_.FrameSize(),
                                    enables, e_.NoOfTracks(), 16)) {
            return false;
        }
    }
    if (meters) {
        markClips(buffer, tracks);
    }
    // The length covers the unmixed track frames, not the device's own format; the late mix turns
    // them into the sound that is played.
    header.header.dwBufferLength = static_cast<uint32_t>(bytes);
    std::memcpy(header.header.lpData, tracks, static_cast<size_t>(bytes));
    return true;
}

// Leaves the result in mixBuffer_ for the caller to read through mixBuffer(), as a mixdown fills
// no output header.
bool EngineRun::MixLogicalBufferForMixdown(int32_t a, const int32_t *enables)
{
    const LogicalBuffer &buffer = logicalBuffer(a);
    const int16_t *tracks = physicalBlock(buffer.physicalBlock).data.data() + buffer.firstSample;
    // As in MixLogicalBuffer: every mode but stereo is mono.
    return mixForMixdown(e_, mixBuffer_.data(), tracks, static_cast<int32_t>(mixBuffer_.size()),
                         enables, e_.PlaybackMode() == 2);
}

// Only a track whose peak reached full scale can have clipped, so the rest are not looked at
// again: the meters cost nothing more while the sound stays below full scale.
void EngineRun::markClips(LogicalBuffer &buffer, const int16_t *tracks)
{
    const int32_t frameSize = e_.FrameSize();
    for (size_t t = 0; t < buffer.peaks.size() && t < buffer.clipped.size(); ++t) {
        MeterLevel level;
        // The samples are interleaved, so track t starts at tracks + t and repeats every frameSize
        // samples. The second test matters because peaks has an entry per track, which may be more
        // than a frame holds.
        if (buffer.peaks[t] >= 32767 && static_cast<int32_t>(t) < frameSize) {
            measureTrack(level, tracks + t, geometry_.framesPerBuffer, frameSize);
        }
        // Written for tracks below full scale as well, so a clip found in the buffer's previous
        // use does not linger.
        buffer.clipped[t] = level.clipped ? 1 : 0;
    }
}

LevelStamp EngineRun::levelsOf(int32_t a)
{
    const LogicalBuffer &buffer = logicalBuffer(a);
    LevelStamp levels;
    levels.frame = firstFrameOf(a);
    // The stamp has its own number of entries, so tracks beyond the smaller of the two counts are
    // left out.
    const size_t tracks = std::min(buffer.peaks.size(), levels.peaks.size());
    for (size_t t = 0; t < tracks; ++t) {
        levels.peaks[t] = buffer.peaks[t];
        if (t < buffer.clipped.size() && buffer.clipped[t] != 0) {
            // One bit per track, counted from 0: clips on entries 0 and 2 give 1 + 4 = 5.
            levels.clipped |= 1u << t;
        }
    }
    return levels;
}
