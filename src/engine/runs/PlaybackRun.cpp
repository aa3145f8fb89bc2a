// PlayWave: the recording, mixed to mono or stereo, through the wave output device.

#include "engine/DeviceHeader.h"
#include "engine/OvWaveMultitrack.h"

#include "engine/format/OvRawFile.h"
#include "engine/runs/EngineRun.h"
#include "engine/runs/HeardOutput.h"
#include "engine/runs/RateRefusal.h"
#include "engine/runs/RunDevices.h"

#include <algorithm>

namespace {

// How long a pass that found nothing to do sleeps at most; a buffer coming back from the device
// wakes it at once, so this only bounds how late a Stop pressed in a quiet moment is noticed.
constexpr std::chrono::milliseconds idleWait {50};

} // namespace

// One playback from open to release.
class PlaybackRun : public EngineRun
{
public:
    using EngineRun::EngineRun;

    bool run();

protected:
    const char *activity() const override { return "playback"; }

private:
    enum class Step { Go, Ended, Failed };

    bool prepare();
    bool openDevice();
    Step prime();
    Step stream();
    Step readAhead(bool &progress);
    Step feed(bool &progress);
    bool reclaim();
    bool anyHeaderBusy();
    bool playedOut();
    void mixed(int32_t a);
    void showHeard();
    bool endOfData();
    void releaseDevice(bool reportClose, bool &closed);
    bool endWell();
    bool failureEnd();
    void releaseMemory();

    OvQueue outputQueue_;
    int64_t startFrame_ = 1; // the recording's frame the first header begins with
    int64_t spanEnd_ = 1; // and the frame after the last it plays
    // A device that would not close even at the second try; it is still counted busy.
    bool deviceLeftOpen_ = false;
    OutputDevice device_ {waveService_};
    // The end of the recording or the stop position was read: what is queued still plays.
    bool ending_ = false;
    // Every header is back and the run waits for the device to play out what it holds.
    bool draining_ = false;
    HeardOutput heard_ {e_};
    std::vector<ClockStamp> stamps_;
};

bool OvWaveMultitrack::PlayWave(intptr_t)
{
    PlaybackRun run(*this);
    return run.run();
}

bool PlaybackRun::run()
{
    if (!prepare()) {
        return failureEnd();
    }
    if (!openDevice()) {
        return failureEnd();
    }
    Step step = prime();
    if (step == Step::Go) {
        step = stream();
    }
    return step == Step::Failed ? failureEnd() : endWell();
}

bool PlaybackRun::prepare()
{
    startFlags(RunKind::Playback);
    std::string error;
    if (!useGeometry(e_.PlaybackMode(), error, false, true)) {
        tell(error);
        return false;
    }
    // A recording that cannot be opened would otherwise play as an empty one and end as if
    // completed.
    if (!openDataFile(OvRawFile::Read, false)) {
        tell("Cannot open the recording " + e_.RecordingFileName()
             + " for playback: " + dataFileError_);
        return false;
    }
    e_.setCurrentFrame(e_.PositioningOn() ? e_.startPosition() : 1);
    e_.setDeviceFrame(e_.currentFrame());
    heard_.start(e_.currentFrame(), e_.currentFrame() + framesLeftInSpan());
    startFrame_ = e_.currentFrame();
    spanEnd_ = startFrame_ + framesLeftInSpan();
    startClick();
    const int32_t buffers = e_.NoOfBuffers();
    outputQueue_.Setup(buffers);
    waveHeaders_.create(buffers);
    startLogicalQueue(buffers);
    AllocateLogicalBuffers(buffers, true);
    e_.BuildWaveFormat(waveFormat_, geometry_.deviceChannels, e_.SampleRate());
    startProgress();
    const BufferGeometry &g = geometry_;
    if (!AllocateMixBuffer()
        || !AllocatePhysicalBlocks(g.physicalBlockCount, g.samplesPerBuffer * g.buffersPerBlock,
                                   g.samplesPerBuffer)) {
        tell("Not enough memory for the playback buffers.");
        return false;
    }
    return true;
}

bool PlaybackRun::openDevice()
{
    const int deviceId = e_.WaveOutDeviceId();
    if (!reportRunOpen(e_, device_.open(deviceId, waveFormat_), OpenedFor::Output, deviceId,
                       waveFormat_, "waveOutOpen")) {
        return false;
    }
    e_.runState().deviceTaken();
    mixLate(device_, e_.playbackSettings(), &heard_.levels(), heard_.firstFrame());
    hearClick(startFrame_, 0, INT64_MIN, spanEnd_);
    for (int32_t i = 1; i <= e_.NoOfBuffers(); ++i) {
        WaveHeader &h = waveHeaders_(i);
        if (!AllocateWaveBuffer(h, outputHeaderBytes())) {
            tell("Not enough memory for the playback buffers.");
            return false;
        }
        const MMRESULT rc = device_.prepare(h.header);
        if (!e_.AudioErrorHandler(rc, "waveOutPrepareHeader")) {
            return false;
        }
        e_.WaitForCallBack(h.header.dwFlags, WHDR_PREPARED);
    }
    return true;
}

// A False from LoadLogicalBuffer is the end of what there is to play, unless the file could not
// be read, which is told as such rather than passed off as the end.
bool PlaybackRun::endOfData()
{
    if (dataFileError_.empty()) {
        return true;
    }
    tell("Cannot read the recording " + e_.RecordingFileName() + ": " + dataFileError_);
    return false;
}

PlaybackRun::Step PlaybackRun::prime()
{
    const int32_t a = logicalQueue_.NewItem();
    if (!LoadLogicalBuffer(a)) {
        e_.runState().reachedEnd();
        return endOfData() ? Step::Ended : Step::Failed;
    }
    LogicalBuffer &buffer = logicalBuffer(a);
    buffer.filled = true;
    const int32_t o = outputQueue_.NewItem();
    WaveHeader &h = waveHeaders_(o);
    h.busy = true;
    if (!PutLogicalBuffer(a, h, e_.playbackSettings(), e_.PlaybackMeters())) {
        return Step::Failed;
    }
    mixed(a);
    buffer.queued = true;
    device_.stop();
    const MMRESULT rc = device_.queue(h.header);
    if (!streamCallSucceeded(rc, "waveOutWrite " + std::to_string(o))) {
        return Step::Failed;
    }
    device_.start();
    host_.yield(std::chrono::milliseconds(0));
    return Step::Go;
}

PlaybackRun::Step PlaybackRun::stream()
{
    while (e_.Playing()) {
        host_.yield(std::chrono::milliseconds(0));
        bool progress = false;
        if (!ending_) {
            if (readAhead(progress) == Step::Failed) {
                return Step::Failed;
            }
        }
        const Step fed = feed(progress);
        if (fed != Step::Go) {
            return fed;
        }
        progress = reclaim() || progress;
        if (ending_ && !anyHeaderBusy() && playedOut()) {
            heard_.showEnd(false);
            e_.runState().reachedEnd();
            break;
        }
        showHeard();
        host_.yield(progress ? std::chrono::milliseconds(0) : idleWait);
    }
    return Step::Ended;
}

PlaybackRun::Step PlaybackRun::readAhead(bool &progress)
{
    const int32_t next = logicalQueue_.NextItem();
    if (logicalBuffer(next).filled) {
        return Step::Go;
    }
    const int32_t a = logicalQueue_.NewItem();
    LogicalBuffer &buffer = logicalBuffer(a);
    if (!LoadLogicalBuffer(a)) {
        // What is already queued or filled still plays; the run ends once it has.
        ending_ = true;
        buffer.filled = false;
        return endOfData() ? Step::Go : Step::Failed;
    }
    buffer.filled = true;
    buffer.queued = false;
    progress = true;
    return Step::Go;
}

PlaybackRun::Step PlaybackRun::feed(bool &progress)
{
    OvQueue &logical = logicalQueue_;
    if (waveHeaders_(outputQueue_.NextItem()).busy || logical.Count() == 0) {
        return Step::Go;
    }
    int32_t a = 0;
    for (int32_t place = 1; place <= logical.Count() && a == 0; ++place) {
        const LogicalBuffer &candidate = logicalBuffer(logical.ItemNumber(place));
        if (candidate.filled && !candidate.queued) {
            a = logical.ItemNumber(place);
        }
    }
    if (a == 0) {
        return Step::Go;
    }
    logicalBuffer(a).queued = true;
    const int32_t o = outputQueue_.NewItem();
    WaveHeader &h = waveHeaders_(o);
    h.busy = true;
    if (!PutLogicalBuffer(a, h, e_.playbackSettings(), e_.PlaybackMeters())) {
        return Step::Ended;
    }
    mixed(a);
    const MMRESULT rc = device_.queue(h.header);
    if (!streamCallSucceeded(rc, "waveOutWrite " + std::to_string(o))) {
        return Step::Failed;
    }
    progress = true;
    return Step::Go;
}

bool PlaybackRun::reclaim()
{
    if (outputQueue_.Count() == 0) {
        return false;
    }
    const int32_t o = outputQueue_.Oldest();
    WaveHeader &h = waveHeaders_(o);
    if (!h.busy || !isBackFromDevice(h.header)) {
        return false;
    }
    h.busy = false;
    outputQueue_.Retire();
    // Header o carried logical buffer o (both queues hand out numbers in the same turn), so that
    // buffer is free for the next read whether or not the logical queue has come round yet.
    heard_.returned(geometry_.framesPerBuffer);
    logicalBuffer(o).filled = false;
    return true;
}

bool PlaybackRun::anyHeaderBusy()
{
    for (int32_t i = 1; i <= waveHeaders_.size(); ++i) {
        if (waveHeaders_(i).busy) {
            return true;
        }
    }
    return false;
}

// A header comes back once the device has taken its data, which it may hold for a while before it
// is heard; the reset that closing begins with would drop that last stretch. Stop still ends the
// wait at once.
bool PlaybackRun::playedOut()
{
    if (!draining_) {
        draining_ = true;
        host_.setClockTicks(0);
    }
    if (device_.drained()) {
        return true;
    }
    return host_.clockTicks() > drainTickLimit;
}

// Logical buffer a is on its way to the device: its levels wait there until it is heard.
void PlaybackRun::mixed(int32_t a)
{
    heard_.queued(geometry_.framesPerBuffer);
    stampLevels(heard_.levels(), a, e_.PlaybackMeters());
}

void PlaybackRun::showHeard()
{
    stamps_.clear();
    device_.takeClockStamps(stamps_);
    heard_.add(stamps_);
    heard_.show(device_.streamTime(), false);
}

void PlaybackRun::releaseDevice(bool reportClose, bool &closed)
{
    closed = true;
    if (!device_.isOpen()) {
        return;
    }
    device_.reset();
    for (int32_t i = 1; i <= waveHeaders_.size(); ++i) {
        WaveHeader &h = waveHeaders_(i);
        device_.unprepare(h.header);
        e_.WaitForCallBack(h.header.dwFlags, WHDR_DONE);
    }
    const MMRESULT rc = device_.tryClose();
    if (rc == MMSYSERR_NOERROR) {
        return;
    }
    if (reportClose) {
        e_.AudioErrorHandler(rc, "waveOutClose");
        closed = false;
    }
    // Everything has been handed back by the reset, so one more try may well succeed; the
    // device is not left open while there is a chance to close it.
    device_.reset();
    deviceLeftOpen_ = device_.close() != MMSYSERR_NOERROR;
}

void PlaybackRun::releaseMemory()
{
    for (int32_t i = 1; i <= waveHeaders_.size(); ++i) {
        WaveHeader &h = waveHeaders_(i);
        FreeWaveBuffer(h);
        h.busy = false;
    }
    physicalBlocks_.clear();
    logicalBuffers_.clear();
    mixBuffer_.clear();
}

bool PlaybackRun::endWell()
{
    stopAndClose();
    bool closed = true;
    releaseDevice(true, closed);
    // The buffers are the run's own once the reset has handed them back, even when the close
    // failed, so they are released on this path too.
    releaseMemory();
    e_.runState().ended(closed);
    e_.runState().deviceReleased(!deviceLeftOpen_);
    // Playback leaves the recording as it was, so the header is written even when the device
    // would not close.
    e_.writePendingHeader();
    e_.ResetChannelMeters();
    return closed;
}

bool PlaybackRun::failureEnd()
{
    stopAndClose();
    bool closed = true;
    releaseDevice(false, closed);
    releaseMemory();
    return interruptedEnd(!deviceLeftOpen_);
}
