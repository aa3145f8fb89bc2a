// The record run: the input device into the record tracks, whole physical blocks at a time, until
// the user stops it.

#include "engine/OvWaveMultitrack.h"

#include "engine/align/HeardPosition.h"
#include "engine/format/OvRawFile.h"
#include "engine/runs/InputRing.h"
#include "engine/runs/LiveMonitor.h"
#include "engine/runs/RecordingRun.h"

#include <algorithm>
#include <vector>

// One RecordWave call: the input ring, the blocks and the steps of the run.
class RecordRun : public RecordingRun
{
public:
    explicit RecordRun(OvWaveMultitrack &engine)
        : RecordingRun(engine)
        , input_(*this, engine)
        , arrived_(static_cast<uint32_t>(std::max(engine.SampleRate(), 1)))
    {
    }

    bool run();

protected:
    const char *activity() const override { return "recording"; }

private:
    enum class Outcome { Ended, Failed };

    bool prepare();
    Outcome capture();
    enum class Stored { Running, Ended, Failed };
    Stored storeReturned();
    bool prepareAhead();
    bool endWell();
    bool storeFilled();
    bool failureEnd();
    bool workWaiting();
    void showArriving();
    void openMonitor();

    InputRing input_;
    // Where the input is, by its clock: the frame coming in now.
    HeardPosition arrived_;
    std::vector<ClockStamp> stamps_;
    // Opened only to monitor the input; it plays nothing else. Last, so that it closes first.
    OutputDevice monitorOutput_ {waveService_};
};

bool OvWaveMultitrack::RecordWave(intptr_t)
{
    return RecordRun(*this).run();
}

bool RecordRun::run()
{
    startFlags(RunKind::Recording);
    if (!prepare()) {
        return endBeforeDevice();
    }
    e_.runState().deviceTaken();
    if (!input_.open(e_.WaveInDeviceId(), waveFormat_)) {
        return endBeforeDevice();
    }
    if (!input_.queueAll(geometry_.deviceBufferBytes)) {
        return failureEnd();
    }
    openMonitor();
    return capture() == Outcome::Ended ? endWell() : failureEnd();
}

// A take that is monitored is heard through an output of its own beside the input, which a
// half-duplex card cannot open: the take then goes on unheard.
void RecordRun::openMonitor()
{
    if (!monitorWanted()) {
        return;
    }
    WAVEFORMATEX format {};
    e_.BuildWaveFormat(format, deviceChannelsForMode(e_.PlaybackMode()), e_.SampleRate());
    if (monitorOutput_.open(e_.WaveOutDeviceId(), format) != MMSYSERR_NOERROR) {
        host_.remark(monitorNeedsFullDuplex);
        return;
    }
    if (mixLate(monitorOutput_, nullptr)) {
        monitorInput(input_.device(), waveFormat_.nChannels, e_.WaveInDeviceId());
    }
}

// The file, the rings, the geometry and the blocks. False, with the reason shown, when the run
// cannot go ahead.
bool RecordRun::prepare()
{
    if (!openForWriting(e_.RecordMode(), false)) {
        return false;
    }
    const int32_t buffers = e_.NoOfBuffers();
    input_.create(buffers);
    AllocateLogicalBuffers(buffers, false);
    startLogicalQueue(buffers);
    e_.BuildWaveFormat(waveFormat_, geometry_.deviceChannels, e_.SampleRate());
    startProgress();
    return allocateBlocks(false);
}

RecordRun::Outcome RecordRun::capture()
{
    const int32_t first = logicalQueue_.NewItem();
    if (!PrepareRecordBuffer(first)) {
        return Outcome::Ended;
    }
    logicalBuffer(first).filled = true;
    if (!input_.start()) {
        return Outcome::Failed;
    }
    yield(workWaiting());
    while (e_.Recording()) {
        yield(workWaiting());
        if (!prepareAhead()) {
            break;
        }
        showArriving();
        yield(workWaiting());
        const Stored stored = storeReturned();
        if (stored == Stored::Ended) {
            break;
        }
        if (stored == Stored::Failed) {
            return Outcome::Failed;
        }
    }
    return Outcome::Ended;
}

// Collects and requeues. Every header already back is taken in the same pass, each after its
// logical buffer is prepared: a pass that took one header while the device filled several fell
// behind for good once the machine was busy or the card fast. A pass takes at most one ring's
// worth, so that Stop is still seen on a card that fills buffers as fast as they are queued.
RecordRun::Stored RecordRun::storeReturned()
{
    for (int32_t taken = 0;; ++taken) {
        const InputRing::Collected collected = input_.collect(logicalQueue_);
        if (collected == InputRing::Collected::StoreFailed) {
            return Stored::Ended;
        }
        if (collected == InputRing::Collected::WriteFailed || !input_.requeue()) {
            return Stored::Failed;
        }
        if (collected == InputRing::Collected::Nothing || taken + 1 >= input_.size()) {
            return Stored::Running;
        }
        if (!prepareAhead()) {
            return Stored::Ended;
        }
    }
}

// The position and the meters follow the input as it comes in; a device without a clock leaves
// the end of the last buffer stored as the best there is. At the end the position is the take's:
// what the device still held is not part of it.
void RecordRun::showArriving()
{
    arriving_.look(input_.held());
    stamps_.clear();
    input_.device().takeClockStamps(stamps_);
    arrived_.add(stamps_);
    uint64_t frames = 0;
    const bool timed = arrived_.heardData(input_.device().streamTime(), frames);
    e_.showHeardFrame(timed ? firstFrame() + static_cast<int64_t>(frames) : storedEnd_);
}

// A returned header is work only when a logical buffer is there to take it or can be prepared;
// otherwise the run could never act on it and must not keep itself awake for it.
bool RecordRun::workWaiting()
{
    const OvQueue &logical = logicalQueue_;
    return input_.hasReturned()
        && (logical.Count() > 0 || !logicalBuffer(logical.NextItem()).filled);
}

bool RecordRun::prepareAhead()
{
    if (logicalBuffer(logicalQueue_.NextItem()).filled) {
        return true;
    }
    const int32_t a = logicalQueue_.NewItem();
    if (!PrepareRecordBuffer(a)) {
        return false;
    }
    logicalBuffer(a).filled = true;
    logicalBuffer(a).queued = false;
    return true;
}

// Buffers the device has filled by the time the run stops belong to the take, though the loop
// has not got to them yet; the ones it stored of a block it did not finish are written as whole
// frames. Only what the device still holds is dropped.
bool RecordRun::endWell()
{
    e_.runState().over();
    const bool kept = storeFilled() && endBlockWrites();
    e_.showHeardFrame(storedEnd_);
    closeDataFile();
    switch (input_.releaseAtEnd()) {
    case InputRing::Released::UnprepareFailed:
        return interruptedEnd();
    case InputRing::Released::CloseFailed:
        // Everything else is released; the device that would not close is still counted busy.
        e_.ResetChannelMeters();
        return false;
    case InputRing::Released::All:
        break;
    }
    return normalEnd(kept);
}

// Stores every header already back, without queueing any again. False when a block could not be
// written (the reason is shown).
bool RecordRun::storeFilled()
{
    for (int32_t taken = 0; taken < input_.size(); ++taken) {
        if (!prepareAhead()) {
            return true;
        }
        const InputRing::Collected collected = input_.collect(logicalQueue_);
        if (collected == InputRing::Collected::WriteFailed) {
            return false;
        }
        if (collected != InputRing::Collected::Stored) {
            return true;
        }
    }
    return true;
}

bool RecordRun::failureEnd()
{
    stopAndClose();
    input_.releaseQuietly();
    return interruptedEnd();
}
