// The overdub run: the tracks chosen for playback play while the input is recorded into the
// record tracks of the same frames, block by block, read, played, recorded and written back.

#include "engine/OvWaveMultitrack.h"

#include "engine/InputRing.h"
#include "engine/OvRawFile.h"
#include "engine/RateRefusal.h"
#include "engine/RecordingRun.h"
#include "engine/RunDevices.h"

#include <algorithm>
#include <string>

// One EditWave call. The output ring uses the run's wave headers; output header k, input header k
// and logical buffer k travel together, since all three queues rotate alike and every logical
// buffer is played once and recorded once, in order.
class OverdubRun : public RecordingRun
{
public:
    explicit OverdubRun(OvWaveMultitrack &engine)
        : RecordingRun(engine)
        , input_(*this, engine)
        , output_(engine.waveService())
    {
    }

    bool run();

private:
    enum class Outcome { Ended, Running, Failed };

    bool prepare();
    bool primeOutput();
    Outcome startDevices();
    Outcome stream();
    Outcome readAhead();
    Outcome load(int32_t a);
    Outcome feedOutput();
    Outcome writeOutput(int32_t a);
    void reclaimOutput();
    bool outputReturned();
    bool canFeedOutput();
    Outcome storeInput();
    Outcome finishAtEnd();
    bool writeLastBlock();
    bool playedOut();
    bool workWaiting();
    void showPeaks(int32_t a);
    bool releaseOutput(bool reportClose);
    bool endWell();
    bool releasePath();

    OvQueue outputQueue_;
    WAVEFORMATEX inputFormat_;
    int64_t inputBytes_ = 0;
    InputRing input_;
    // The end of the recording or the stop position was read: the buffers loaded before it still
    // play, and the run ends once the input paired with each of them is stored.
    bool ending_ = false;
    int32_t toStore_ = 0; // loaded buffers whose input is not stored yet, once ending_
    int32_t lastStored_ = 0;
    bool draining_ = false;
    // Last, so that it goes first: a device left open gives its headers back before anything
    // else of the run goes.
    OutputDevice output_;
};

bool OvWaveMultitrack::EditWave(intptr_t)
{
    return OverdubRun(*this).run();
}

bool OverdubRun::run()
{
    startFlags(true);
    if (!prepare()) {
        return endBeforeDevice();
    }
    e_.TotalBytesRead = 0;
    const int outputId = e_.WaveOutDeviceId();
    if (!reportRunOpen(e_, output_.open(outputId, waveFormat_), OpenedFor::Output, outputId,
                       waveFormat_, "waveOutOpen")) {
        return endBeforeDevice();
    }
    e_.PlayDeviceFree = false;
    if (!primeOutput() || !input_.open(e_.WaveInDeviceId(), inputFormat_)
        || !input_.queueAll(inputBytes_)) {
        return releasePath();
    }
    Outcome outcome = startDevices();
    if (outcome == Outcome::Running) {
        outcome = stream();
    }
    return outcome == Outcome::Ended ? endWell() : releasePath();
}

// The file, the rings, both formats and the blocks. False, with the reason shown, when the run
// cannot go ahead. The recorded tracks replace sound inside the recording; it never grows.
bool OverdubRun::prepare()
{
    if (!openForWriting(e_.PlaybackMode(), true)) {
        return false;
    }
    const int32_t buffers = e_.NoOfBuffers();
    waveHeaders_.create(buffers);
    outputQueue_.Setup(buffers);
    input_.create(buffers);
    AllocateLogicalBuffers(buffers, true);
    startLogicalQueue(buffers);
    const int32_t inputChannels = deviceChannelsForMode(e_.RecordMode());
    e_.BuildWaveFormat(waveFormat_, geometry_.deviceChannels, e_.SampleRate());
    e_.BuildWaveFormat(inputFormat_, inputChannels, e_.SampleRate());
    inputBytes_ = geometry_.framesPerBuffer * 2 * inputChannels;
    startProgress();
    return allocateBlocks(true);
}

bool OverdubRun::primeOutput()
{
    for (int32_t i = 1; i <= waveHeaders_.size(); ++i) {
        WaveHeader &header = waveHeaders_(i);
        if (!AllocateWaveBuffer(header, geometry_.deviceBufferBytes)) {
            tell("There is not enough memory for the sound output buffers.");
            return false;
        }
        if (!e_.AudioErrorHandler(output_.prepare(header.header), "waveOutPrepareHeader")) {
            return false;
        }
        e_.WaitForCallBack(header.header.dwFlags, WHDR_PREPARED);
    }
    return true;
}

// The first buffer goes out while the output is paused, so that input and output begin together.
OverdubRun::Outcome OverdubRun::startDevices()
{
    const int32_t a = logicalQueue_.NewItem();
    if (const Outcome loaded = load(a); loaded != Outcome::Running) {
        return loaded;
    }
    output_.stop();
    if (writeOutput(a) != Outcome::Running) {
        return Outcome::Failed;
    }
    if (!input_.start()) {
        return Outcome::Failed;
    }
    output_.start();
    return Outcome::Running;
}

OverdubRun::Outcome OverdubRun::stream()
{
    while (e_.Playing) {
        yield(workWaiting());
        if (const Outcome read = readAhead(); read != Outcome::Running) {
            return read;
        }
        if (const Outcome fed = feedOutput(); fed != Outcome::Running) {
            return fed;
        }
        reclaimOutput();
        e_.ShowProgress();
        e_.ShowTimePosition(e_.currentSeconds());
        yield(workWaiting());
        if (const Outcome stored = storeInput(); stored != Outcome::Running) {
            return stored;
        }
        if (ending_ && toStore_ == 0) {
            if (const Outcome finished = finishAtEnd(); finished != Outcome::Running) {
                return finished;
            }
        }
    }
    return Outcome::Ended;
}

// Every buffer played has its input stored: the block the last one lies in goes back to the file
// if the end came inside it, and the run ends once the output has played out what it holds.
OverdubRun::Outcome OverdubRun::finishAtEnd()
{
    if (!writeLastBlock()) {
        return Outcome::Failed;
    }
    if (!playedOut()) {
        return Outcome::Running;
    }
    e_.Interrupted = false;
    e_.Playing = false;
    return Outcome::Ended;
}

// The buffers of that block after the last one stored lie past the end of the recording or the
// stop position: they hold what the file has there, so the whole block is written back.
bool OverdubRun::writeLastBlock()
{
    const int32_t perBlock = geometry_.buffersPerBlock;
    if (lastStored_ == 0 || perBlock < 1 || lastStored_ % perBlock == 0) {
        return true;
    }
    const int32_t blockEnd = ((lastStored_ - 1) / perBlock + 1) * perBlock;
    logicalBuffer(blockEnd).physicalBlock = logicalBuffer(lastStored_).physicalBlock;
    lastStored_ = 0;
    if (WriteCompletedBlock(blockEnd)) {
        return true;
    }
    tell(blockWriteFailureText());
    return false;
}

// A header comes back once the device has taken its data, which it may hold for a while before
// it is heard; the reset that closing begins with would drop that last stretch.
bool OverdubRun::playedOut()
{
    if (!draining_) {
        draining_ = true;
        host_.setClockTicks(0);
    }
    return output_.drained() || host_.clockTicks() > drainTickLimit;
}

// Stores and requeues every input header already back, at most one ring's worth, so that Stop is
// still seen on a card that fills buffers as fast as they are queued. One header a pass let the
// input fall behind for good on a busy machine or a fast card, and the device then dropped sound.
OverdubRun::Outcome OverdubRun::storeInput()
{
    for (int32_t taken = 0; taken < input_.size(); ++taken) {
        if (ending_ && toStore_ == 0) {
            break;
        }
        const int32_t a = logicalQueue_.Oldest();
        const InputRing::Collected collected = input_.collect(logicalQueue_);
        if (collected == InputRing::Collected::StoreFailed) {
            return Outcome::Ended;
        }
        if (collected == InputRing::Collected::WriteFailed || !input_.requeue()) {
            return Outcome::Failed;
        }
        if (collected == InputRing::Collected::Nothing) {
            break;
        }
        lastStored_ = a;
        toStore_ -= ending_ ? 1 : 0;
    }
    return Outcome::Running;
}

// Anything a pass would do at once: a buffer to read ahead, an output header to fill, one to
// reclaim, input to store. Only a pass with none of these sleeps until a buffer comes back.
bool OverdubRun::workWaiting()
{
    const OvQueue &logical = logicalQueue_;
    if (ending_) {
        return canFeedOutput() || outputReturned() || (input_.hasReturned() && toStore_ > 0);
    }
    return !logicalBuffer(logical.NextItem()).filled || canFeedOutput() || outputReturned()
        || (input_.hasReturned() && logical.Count() > 0);
}

bool OverdubRun::canFeedOutput()
{
    const OvQueue &logical = logicalQueue_;
    if (waveHeaders_(outputQueue_.NextItem()).busy) {
        return false;
    }
    for (int32_t place = 1; place <= logical.Count(); ++place) {
        if (!logicalBuffer(logical.ItemNumber(place)).queued) {
            return true;
        }
    }
    return false;
}

bool OverdubRun::outputReturned()
{
    if (outputQueue_.Count() == 0) {
        return false;
    }
    const WaveHeader &header = waveHeaders_(outputQueue_.Oldest());
    const uint32_t flags = header.header.dwFlags.load(std::memory_order_acquire);
    const bool back = (flags & WHDR_DONE) != 0 || flags == WHDR_PREPARED || flags == 0;
    return header.busy && back;
}

OverdubRun::Outcome OverdubRun::readAhead()
{
    if (ending_ || logicalBuffer(logicalQueue_.NextItem()).filled) {
        return Outcome::Running;
    }
    const bool playing = e_.Playing;
    const int32_t a = logicalQueue_.NewItem();
    const Outcome loaded = load(a);
    if (loaded != Outcome::Ended) {
        return loaded;
    }
    // The buffer that found the end stays in the queue as its newest entry, never played and
    // never stored; the ones before it still are.
    ending_ = true;
    toStore_ = logicalQueue_.Count() - 1;
    logicalBuffer(a).queued = true;
    e_.Playing = playing; // a Stop already given still ends the run at once
    return Outcome::Running;
}

// Reads logical buffer a: Running when it holds its frames, Ended at the end of the recording or
// the stop position, Failed when the file could not be read (shown, naming file and reason).
OverdubRun::Outcome OverdubRun::load(int32_t a)
{
    if (LoadLogicalBuffer(a)) {
        logicalBuffer(a).filled = true;
        logicalBuffer(a).queued = false;
        return Outcome::Running;
    }
    if (!dataFileError_.empty()) {
        tell("Cannot read the recording file " + e_.RecordingFileName() + ": " + dataFileError_
             + ".");
        return Outcome::Failed;
    }
    e_.Interrupted = false;
    e_.Playing = false;
    return Outcome::Ended;
}

// Running when the pass goes on, Ended when the mix failed, Failed when the device refused.
OverdubRun::Outcome OverdubRun::feedOutput()
{
    OvQueue &logical = logicalQueue_;
    if (waveHeaders_(outputQueue_.NextItem()).busy || logical.Count() == 0) {
        return Outcome::Running;
    }
    for (int32_t place = 1; place <= logical.Count(); ++place) {
        const int32_t a = logical.ItemNumber(place);
        if (!logicalBuffer(a).queued) {
            return writeOutput(a);
        }
    }
    return Outcome::Running;
}

// Mixes logical buffer a into the next output header and hands that to the device: Running when
// it went out, Ended when the mix failed, Failed when the device refused it (reported).
OverdubRun::Outcome OverdubRun::writeOutput(int32_t a)
{
    logicalBuffer(a).queued = true;
    const int32_t o = outputQueue_.NewItem();
    WaveHeader &header = waveHeaders_(o);
    header.busy = true;
    if (!MixLogicalBuffer(a, header, e_.playbackEnables(), e_.PlaybackMeters)) {
        return Outcome::Ended;
    }
    const bool written
        = e_.AudioErrorHandler(output_.queue(header.header), "waveOutWrite " + std::to_string(o));
    return written ? Outcome::Running : Outcome::Failed;
}

// Every output header already back: each one left waiting is one the output cannot be fed with.
void OverdubRun::reclaimOutput()
{
    while (outputReturned()) {
        const int32_t o = outputQueue_.Oldest();
        waveHeaders_(o).busy = false;
        if (e_.PlaybackMeters) {
            showPeaks(o);
        }
        outputQueue_.Retire();
    }
}

void OverdubRun::showPeaks(int32_t a)
{
    showBufferLevels(a, true);
}

// Reset, unprepare and wait for every header, close, free. With reportClose a failed close is
// shown; false then.
bool OverdubRun::releaseOutput(bool reportClose)
{
    output_.reset();
    for (int32_t i = 1; i <= waveHeaders_.size(); ++i) {
        output_.unprepare(waveHeaders_(i).header);
        e_.WaitForCallBack(waveHeaders_(i).header.dwFlags, WHDR_DONE);
    }
    const MMRESULT rc = output_.close();
    const bool closed = reportClose ? e_.AudioErrorHandler(rc, "waveOutClose") : true;
    for (int32_t i = 1; i <= waveHeaders_.size(); ++i) {
        FreeWaveBuffer(waveHeaders_(i));
        waveHeaders_(i).busy = false;
    }
    return closed;
}

bool OverdubRun::endWell()
{
    e_.Stopped = true;
    const bool kept = endBlockWrites();
    closeDataFile();
    // A device that would not close is reported; the input side is released all the same.
    const bool outputClosed = releaseOutput(true);
    const InputRing::Released input = input_.releaseAtEnd();
    if (input == InputRing::Released::UnprepareFailed) {
        return interruptedEnd();
    }
    if (!outputClosed || input == InputRing::Released::CloseFailed) {
        e_.PlayDeviceFree = outputClosed;
        e_.ResetChannelMeters();
        return false;
    }
    return normalEnd(kept);
}

bool OverdubRun::releasePath()
{
    stopAndClose();
    releaseOutput(false);
    input_.releaseQuietly();
    return interruptedEnd();
}
