// The record run: the input device into the record tracks, whole physical blocks at a time, until
// the user stops it.

#include "OvWaveMultitrack.h"

#include "InputRing.h"
#include "OvRawFile.h"

// One RecordWave call: the input ring and the steps of the run over the engine's structures.
class RecordRun
{
public:
    explicit RecordRun(OvWaveMultitrack &engine)
        : e_(engine)
        , input_(engine, engine.waveService_)
    {
    }

    bool run();

private:
    enum class Outcome { Ended, Failed };

    bool prepare();
    void startProgress();
    Outcome capture();
    enum class Stored { Running, Ended, Failed };
    Stored storeReturned();
    bool prepareAhead();
    bool normalEnd();
    bool storeFilled();
    bool failureEnd();
    bool endBeforeDevice();
    bool workWaiting();
    void yield() { e_.host_.yield(runYieldSleepFor(workWaiting())); }

    OvWaveMultitrack &e_;
    InputRing input_;
};

bool OvWaveMultitrack::RecordWave(intptr_t)
{
    return RecordRun(*this).run();
}

bool RecordRun::run()
{
    e_.Stopped = false;
    e_.Interrupted = false;
    e_.RecDeviceFree = false;
    e_.headerUpdatePending_ = false;
    if (!prepare()) {
        return endBeforeDevice();
    }
    e_.TotalBytesRead = 0;
    e_.PlayDeviceFree = false;
    if (!input_.open(e_.WaveInDeviceId(), e_.waveFormat_)) {
        return endBeforeDevice();
    }
    if (!input_.queueAll(e_.geometry_.deviceBufferBytes)) {
        return failureEnd();
    }
    return capture() == Outcome::Ended ? normalEnd() : failureEnd();
}

// The file, the rings, the geometry and the blocks. False, with the reason shown, when the run
// cannot go ahead.
bool RecordRun::prepare()
{
    // Nothing may be stored without a record track: there is no track 0 to write to.
    if (e_.firstRecordTrack() < 1) {
        e_.host_.messageBox("No track is selected for recording.", MessageButtons::Ok);
        return false;
    }
    std::string error;
    if (!e_.ComputeBufferGeometry(e_.RecordMode(), error)) {
        e_.host_.messageBox(error, MessageButtons::Ok);
        return false;
    }
    // Refused before any device opens, rather than at the first block write.
    if (!e_.openDataFile(OvRawFile::ReadWrite, !e_.WindowsFileBuffering())) {
        e_.host_.messageBox("Cannot open the recording file " + e_.RecordingFileName() + ": "
                                + e_.dataFileError_ + ".",
                            MessageButtons::Ok);
        return false;
    }
    e_.beginBlockWrites(false);
    e_.currentFrame_ = e_.PositioningOn() ? e_.startPosition_ : 1;
    const int32_t buffers = e_.NoOfBuffers();
    input_.create(buffers);
    e_.AllocateLogicalBuffers(buffers, false);
    e_.startLogicalQueue(buffers);
    const BufferGeometry &g = e_.geometry_;
    e_.BuildWaveFormat(e_.waveFormat_, g.deviceChannels, e_.SampleRate());
    startProgress();
    if (!e_.AllocatePhysicalBlocks(g.physicalBlockCount, g.samplesPerBuffer * g.buffersPerBlock,
                                   g.samplesPerBuffer)) {
        e_.host_.messageBox("There is not enough memory for the recording buffers.",
                            MessageButtons::Ok);
        return false;
    }
    return true;
}

void RecordRun::startProgress()
{
    if (e_.oProgress == nullptr) {
        return;
    }
    const int64_t length = e_.dataFile_ ? e_.dataFile_->LengthOfFile() : 0;
    int64_t frames = (length - e_.WaveFileHeaderLength()) / e_.FrameSize() / 2;
    e_.SetProgressMax(frames);
    try {
        e_.oProgress->setValue(0);
    } catch (...) {
        // An observer's failure never ends a run.
    }
    e_.lastProgressShown_ = 0;
}

RecordRun::Outcome RecordRun::capture()
{
    const int32_t first = e_.logicalQueue_.NewItem();
    if (!e_.PrepareRecordBuffer(first)) {
        return Outcome::Ended;
    }
    e_.logicalBuffer(first).filled = true;
    if (!input_.start()) {
        return Outcome::Failed;
    }
    yield();
    while (e_.Recording) {
        yield();
        if (!prepareAhead()) {
            break;
        }
        e_.ShowProgress();
        e_.ShowTimePosition(e_.currentSeconds_);
        yield();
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
        const InputRing::Collected collected = input_.collect(e_.logicalQueue_);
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

// A returned header is work only when a logical buffer is there to take it or can be prepared;
// otherwise the run could never act on it and must not keep itself awake for it.
bool RecordRun::workWaiting()
{
    const OvQueue &logical = e_.logicalQueue_;
    return input_.hasReturned()
        && (logical.Count() > 0 || !e_.logicalBuffer(logical.NextItem()).filled);
}

bool RecordRun::prepareAhead()
{
    if (e_.logicalBuffer(e_.logicalQueue_.NextItem()).filled) {
        return true;
    }
    const int32_t a = e_.logicalQueue_.NewItem();
    if (!e_.PrepareRecordBuffer(a)) {
        return false;
    }
    e_.logicalBuffer(a).filled = true;
    e_.logicalBuffer(a).queued = false;
    return true;
}

// Buffers the device has filled by the time the run stops belong to the take, though the loop
// has not got to them yet; the ones it stored of a block it did not finish are written as whole
// frames. Only what the device still holds is dropped.
bool RecordRun::normalEnd()
{
    e_.Stopped = true;
    const bool kept = storeFilled() && e_.endBlockWrites();
    e_.closeDataFile();
    switch (input_.releaseAtEnd()) {
    case InputRing::Released::UnprepareFailed:
        e_.Interrupted = true;
        e_.PlayDeviceFree = true;
        e_.ResetChannelMeters();
        return false;
    case InputRing::Released::CloseFailed:
        // Everything else is released; the device that would not close is still counted busy.
        e_.ResetChannelMeters();
        return false;
    case InputRing::Released::All:
        break;
    }
    e_.Interrupted = !kept;
    e_.PlayDeviceFree = true;
    // Not into a file that is no longer the recording.
    if (kept && e_.headerUpdatePending_) {
        e_.UpdateWaveFileHeader();
    }
    e_.ResetChannelMeters();
    return kept;
}

// Stores every header already back, without queueing any again. False when a block could not be
// written (the reason is shown).
bool RecordRun::storeFilled()
{
    for (int32_t taken = 0; taken < input_.size(); ++taken) {
        if (!prepareAhead()) {
            return true;
        }
        const InputRing::Collected collected = input_.collect(e_.logicalQueue_);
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
    e_.Stopped = true;
    e_.closeDataFile();
    input_.releaseQuietly();
    e_.Interrupted = true;
    e_.PlayDeviceFree = true;
    e_.ResetChannelMeters();
    return false;
}

bool RecordRun::endBeforeDevice()
{
    e_.Stopped = true;
    e_.closeDataFile();
    e_.Interrupted = true;
    e_.PlayDeviceFree = true;
    e_.ResetChannelMeters();
    return false;
}
