// PlayWave: the recording, mixed to mono or stereo, through the wave output device.

#include "OvWaveMultitrack.h"

#include "OvRawFile.h"
#include "RunDevices.h"

#include <algorithm>

namespace {

// How long a pass that found nothing to do sleeps at most; a buffer coming back from the device
// wakes it at once, so this only bounds how late a Stop pressed in a quiet moment is noticed.
constexpr std::chrono::milliseconds idleWait {50};

} // namespace

// One playback from open to release. The engine's state is the run's state; this class only
// keeps what the run needs beside it and splits the run into its steps.
class PlaybackRun
{
public:
    explicit PlaybackRun(OvWaveMultitrack &engine)
        : e_(engine)
    {
    }

    bool run();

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
    void showPeaks(int32_t a);
    bool endOfData();
    void releaseDevice(bool reportClose, bool &closed);
    bool normalEnd();
    bool failureEnd();
    void releaseMemory();

    OvWaveMultitrack &e_;
    OvQueue outputQueue_;
    HWAVEOUT device_ = 0;
    bool deviceOpen_ = false;
    // The end of the recording or the stop position was read: what is queued still plays.
    bool ending_ = false;
    // Every header is back and the run waits for the device to play out what it holds.
    bool draining_ = false;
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
    return step == Step::Failed ? failureEnd() : normalEnd();
}

bool PlaybackRun::prepare()
{
    e_.Stopped = false;
    e_.Interrupted = false;
    e_.RecDeviceFree = false;
    e_.headerUpdatePending_ = false;
    std::string error;
    if (!e_.ComputeBufferGeometry(e_.playbackMode_, error)) {
        e_.host_.messageBox(error, MessageButtons::Ok);
        return false;
    }
    // A recording that cannot be opened would otherwise play as an empty one and end as if
    // completed.
    if (!e_.openDataFile(OvRawFile::Read, false)) {
        e_.host_.messageBox("Cannot open the recording " + e_.recordingFileName_
                                + " for playback: " + e_.dataFileError_,
                            MessageButtons::Ok);
        return false;
    }
    e_.currentFrame_ = e_.positioningOn_ ? e_.startPosition_ : 1;
    const int32_t buffers = e_.noOfBuffers_;
    outputQueue_.Setup(buffers);
    e_.waveHeaders_.create(buffers);
    e_.startLogicalQueue(buffers);
    e_.AllocateLogicalBuffers(buffers, true);
    e_.BuildWaveFormat(e_.waveFormat_, e_.geometry_.deviceChannels, e_.sampleRate_);
    if (e_.oProgress) {
        int64_t max = (e_.dataFile_->LengthOfFile() - e_.waveFileHeaderLength_) / e_.frameSize_ / 2;
        e_.SetProgressMax(max);
        e_.oProgress->setValue(0);
        e_.lastProgressShown_ = 0;
    }
    const BufferGeometry &g = e_.geometry_;
    if (!e_.AllocateMixBuffer()
        || !e_.AllocatePhysicalBlocks(g.physicalBlockCount, g.samplesPerBuffer * g.buffersPerBlock,
                                      g.samplesPerBuffer)) {
        e_.host_.messageBox("Not enough memory for the playback buffers.", MessageButtons::Ok);
        return false;
    }
    e_.TotalBytesRead = 0;
    return true;
}

bool PlaybackRun::openDevice()
{
    const MMRESULT opened = e_.waveCall([&](WaveService &s) {
        return s.waveOutOpen(&device_, e_.waveOutDeviceId_, &e_.waveFormat_);
    });
    if (!e_.AudioErrorHandler(opened, "waveOutOpen")) {
        return false;
    }
    deviceOpen_ = true;
    e_.PlayDeviceFree = false;
    for (int32_t i = 1; i <= e_.noOfBuffers_; ++i) {
        WaveHeader &h = e_.waveHeaders_(i);
        if (!e_.AllocateWaveBuffer(h, e_.geometry_.deviceBufferBytes)) {
            e_.host_.messageBox("Not enough memory for the playback buffers.", MessageButtons::Ok);
            return false;
        }
        const MMRESULT rc = e_.waveCall([&](WaveService &s) {
            return s.waveOutPrepareHeader(device_, &h.header, OvWaveMultitrack::waveHeaderSize);
        });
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
    if (e_.dataFileError_.empty()) {
        return true;
    }
    e_.host_.messageBox("Cannot read the recording " + e_.recordingFileName_ + ": "
                            + e_.dataFileError_,
                        MessageButtons::Ok);
    return false;
}

PlaybackRun::Step PlaybackRun::prime()
{
    const int32_t a = e_.logicalQueue_.NewItem();
    if (!e_.LoadLogicalBuffer(a)) {
        e_.Interrupted = true;
        e_.Playing = false;
        return endOfData() ? Step::Ended : Step::Failed;
    }
    LogicalBuffer &buffer = e_.logicalBuffer(a);
    buffer.filled = true;
    const int32_t o = outputQueue_.NewItem();
    WaveHeader &h = e_.waveHeaders_(o);
    h.busy = true;
    if (!e_.MixLogicalBuffer(a, h, e_.playbackSettings(), e_.PlaybackMeters)) {
        return Step::Failed;
    }
    buffer.queued = true;
    e_.waveCall([&](WaveService &s) { return s.waveOutPause(device_); });
    const MMRESULT rc = e_.waveCall([&](WaveService &s) {
        return s.waveOutWrite(device_, &h.header, OvWaveMultitrack::waveHeaderSize);
    });
    if (!e_.AudioErrorHandler(rc, "waveOutWrite " + std::to_string(o))) {
        return Step::Failed;
    }
    e_.waveCall([&](WaveService &s) { return s.waveOutRestart(device_); });
    e_.host_.yield(std::chrono::milliseconds(0));
    return Step::Go;
}

PlaybackRun::Step PlaybackRun::stream()
{
    while (e_.Playing) {
        e_.host_.yield(std::chrono::milliseconds(0));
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
            e_.Playing = false;
            break;
        }
        e_.ShowProgress();
        e_.host_.yield(progress ? std::chrono::milliseconds(0) : idleWait);
    }
    return Step::Ended;
}

PlaybackRun::Step PlaybackRun::readAhead(bool &progress)
{
    const int32_t next = e_.logicalQueue_.NextItem();
    if (e_.logicalBuffer(next).filled) {
        return Step::Go;
    }
    const int32_t a = e_.logicalQueue_.NewItem();
    LogicalBuffer &buffer = e_.logicalBuffer(a);
    if (!e_.LoadLogicalBuffer(a)) {
        // What is already queued or filled still plays; the run ends once it has.
        ending_ = true;
        buffer.filled = false;
        return endOfData() ? Step::Go : Step::Failed;
    }
    buffer.filled = true;
    buffer.queued = false;
    e_.ShowTimePosition(e_.currentSeconds_);
    progress = true;
    return Step::Go;
}

PlaybackRun::Step PlaybackRun::feed(bool &progress)
{
    OvQueue &logical = e_.logicalQueue_;
    if (e_.waveHeaders_(outputQueue_.NextItem()).busy || logical.Count() == 0) {
        return Step::Go;
    }
    int32_t a = 0;
    for (int32_t place = 1; place <= logical.Count() && a == 0; ++place) {
        const LogicalBuffer &candidate = e_.logicalBuffer(logical.ItemNumber(place));
        if (candidate.filled && !candidate.queued) {
            a = logical.ItemNumber(place);
        }
    }
    if (a == 0) {
        return Step::Go;
    }
    e_.logicalBuffer(a).queued = true;
    const int32_t o = outputQueue_.NewItem();
    WaveHeader &h = e_.waveHeaders_(o);
    h.busy = true;
    if (!e_.MixLogicalBuffer(a, h, e_.playbackSettings(), e_.PlaybackMeters)) {
        return Step::Ended;
    }
    const MMRESULT rc = e_.waveCall([&](WaveService &s) {
        return s.waveOutWrite(device_, &h.header, OvWaveMultitrack::waveHeaderSize);
    });
    if (!e_.AudioErrorHandler(rc, "waveOutWrite " + std::to_string(o))) {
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
    WaveHeader &h = e_.waveHeaders_(o);
    const uint32_t flags = h.header.dwFlags.load(std::memory_order_acquire);
    if (!h.busy || !((flags & WHDR_DONE) != 0 || flags == WHDR_PREPARED || flags == 0)) {
        return false;
    }
    h.busy = false;
    if (e_.PlaybackMeters) {
        showPeaks(o);
    }
    outputQueue_.Retire();
    // Header o carried logical buffer o (both queues hand out numbers in the same turn), so that
    // buffer is free for the next read whether or not the logical queue has come round yet.
    e_.logicalBuffer(o).filled = false;
    return true;
}

bool PlaybackRun::anyHeaderBusy()
{
    for (int32_t i = 1; i <= e_.waveHeaders_.size(); ++i) {
        if (e_.waveHeaders_(i).busy) {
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
        e_.host_.setClockTicks(0);
    }
    if (e_.waveService_ == nullptr || e_.waveService_->outputDrained(device_)) {
        return true;
    }
    return e_.host_.clockTicks() > drainTickLimit;
}

void PlaybackRun::showPeaks(int32_t a)
{
    ChannelMeterObserver *meters = e_.oChannelMeter;
    if (meters == nullptr) {
        return;
    }
    const std::vector<int32_t> &peaks = e_.logicalBuffer(a).peaks;
    const int last = std::min({e_.noOfTracks_, meters->count(), int(peaks.size())});
    for (int t = 1; t <= last; ++t) {
        meters->setValue(t, peaks[size_t(t - 1)]);
    }
}

void PlaybackRun::releaseDevice(bool reportClose, bool &closed)
{
    closed = true;
    if (!deviceOpen_) {
        return;
    }
    e_.waveCall([&](WaveService &s) { return s.waveOutReset(device_); });
    for (int32_t i = 1; i <= e_.waveHeaders_.size(); ++i) {
        WaveHeader &h = e_.waveHeaders_(i);
        e_.waveCall([&](WaveService &s) {
            return s.waveOutUnprepareHeader(device_, &h.header, OvWaveMultitrack::waveHeaderSize);
        });
        e_.WaitForCallBack(h.header.dwFlags, WHDR_DONE);
    }
    const auto close
        = [&] { return e_.waveCall([&](WaveService &s) { return s.waveOutClose(device_); }); };
    const MMRESULT rc = close();
    if (rc == MMSYSERR_NOERROR) {
        deviceOpen_ = false;
        return;
    }
    if (reportClose) {
        e_.AudioErrorHandler(rc, "waveOutClose");
        closed = false;
    }
    // Everything has been handed back by the reset, so one more try may well succeed; the
    // device is not left open while there is a chance to close it.
    e_.waveCall([&](WaveService &s) { return s.waveOutReset(device_); });
    deviceOpen_ = close() != MMSYSERR_NOERROR;
}

void PlaybackRun::releaseMemory()
{
    for (int32_t i = 1; i <= e_.waveHeaders_.size(); ++i) {
        WaveHeader &h = e_.waveHeaders_(i);
        e_.FreeWaveBuffer(h);
        h.busy = false;
    }
    e_.physicalBlocks_.clear();
    e_.logicalBuffers_.clear();
    e_.mixBuffer_.clear();
}

bool PlaybackRun::normalEnd()
{
    e_.Stopped = true;
    e_.closeDataFile();
    bool closed = true;
    releaseDevice(true, closed);
    // The buffers are the run's own once the reset has handed them back, even when the close
    // failed, so they are released on this path too.
    releaseMemory();
    e_.Interrupted = !closed;
    e_.PlayDeviceFree = !deviceOpen_;
    if (e_.headerUpdatePending_) {
        e_.UpdateWaveFileHeader();
    }
    e_.ResetChannelMeters();
    return closed;
}

bool PlaybackRun::failureEnd()
{
    e_.Stopped = true;
    e_.closeDataFile();
    bool closed = true;
    releaseDevice(false, closed);
    releaseMemory();
    e_.Interrupted = true;
    e_.PlayDeviceFree = !deviceOpen_;
    e_.ResetChannelMeters();
    return false;
}
