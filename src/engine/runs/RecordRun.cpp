// The record run: the input device into the record tracks, whole physical blocks at a time, until
// the user stops it.

#include "engine/OvWaveMultitrack.h"

#include "engine/align/HeardPosition.h"
#include "engine/format/OvRawFile.h"
#include "engine/runs/ClickTrack.h"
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
    void startLeadIn();
    void cancelLeadIn();
    void passOverLeadIn();

    InputRing input_;
    // Where the input is, by its clock: the frame coming in now.
    HeardPosition arrived_;
    std::vector<ClockStamp> stamps_;
    // Input headers still to pass over before the take, and the frames they hold in all.
    int64_t leadInHeaders_ = 0;
    int64_t leadInFrames_ = 0;
    int64_t clickedLeadIn_ = 0; // of those, the last ones, which the click sounds in
    bool outputHeld_ = false; // the output waits for the input's start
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

// A take with the click on, or one that is monitored, is heard through an output of its own
// beside the input, which a half-duplex card cannot open: the take then goes on unheard. The
// output plays no header: the click is laid on its frames from its first on, the count-in and
// the pre-roll ending where the take's first input header begins.
void RecordRun::openMonitor()
{
    if (!monitorWanted() && click() == nullptr) {
        return;
    }
    WAVEFORMATEX format {};
    e_.BuildWaveFormat(format, deviceChannelsForMode(e_.PlaybackMode()), e_.SampleRate());
    if (monitorOutput_.open(e_.WaveOutDeviceId(), format) != MMSYSERR_NOERROR) {
        host_.remark(monitorWanted() ? monitorNeedsFullDuplex : clickNeedsFullDuplex);
        cancelLeadIn();
        return;
    }
    if (!mixLate(monitorOutput_, nullptr)) {
        cancelLeadIn();
    } else {
        monitorInput(input_.device(), waveFormat_.nChannels, e_.WaveInDeviceId());
        constexpr uint64_t Endless = uint64_t {1} << 40;
        hearClick(punchFrame() - leadInFrames_ + static_cast<int64_t>(Endless), Endless,
                  punchFrame() - clickedLeadIn_);
        // Held until the input starts, so that both begin together.
        monitorOutput_.stop();
        outputHeld_ = true;
    }
}

// The count-in and the pre-roll before the take, the click alone, in whole input headers: those
// headers are passed over unstored. Whatever the headers add to them is silence before the
// click's first beat.
void RecordRun::startLeadIn()
{
    if (click() == nullptr) {
        return;
    }
    const int64_t clicked = countInFrames() + preRollFrames(punchFrame());
    const int64_t perHeader = std::max<int64_t>(geometry_.framesPerBuffer, 1);
    clickedLeadIn_ = clicked;
    leadInHeaders_ = (clicked + perHeader - 1) / perHeader;
    leadInFrames_ = leadInHeaders_ * perHeader;
}

// With no click to hear, a take begins at once.
void RecordRun::cancelLeadIn()
{
    leadInHeaders_ = 0;
    leadInFrames_ = 0;
    clickedLeadIn_ = 0;
}

// The file, the rings, the geometry and the blocks. False, with the reason shown, when the run
// cannot go ahead.
bool RecordRun::prepare()
{
    if (!openForWriting(e_.RecordMode(), false)) {
        return false;
    }
    startClick();
    startLeadIn();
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
    if (outputHeld_) {
        monitorOutput_.start();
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
        if (leadInHeaders_ > 0) {
            if (!input_.hasReturned()) {
                return Stored::Running;
            }
            passOverLeadIn();
            if (!input_.requeue()) {
                return Stored::Failed;
            }
            continue;
        }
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
    const auto lead = static_cast<uint64_t>(leadInFrames_);
    e_.showHeardFrame(timed ? firstFrame() + static_cast<int64_t>(frames - std::min(frames, lead))
                            : storedEnd_);
}

// A header of the lead-in goes back to the device as it came: nothing of it is the take's.
void RecordRun::passOverLeadIn()
{
    input_.returned();
    input_.retireReturned();
    --leadInHeaders_;
}

// A returned header is work only when a logical buffer is there to take it or can be prepared;
// otherwise the run could never act on it and must not keep itself awake for it.
bool RecordRun::workWaiting()
{
    const OvQueue &logical = logicalQueue_;
    return input_.hasReturned()
        && (leadInHeaders_ > 0 || logical.Count() > 0 || !logicalBuffer(logical.NextItem()).filled);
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
        if (leadInHeaders_ > 0) {
            if (!input_.hasReturned()) {
                return true;
            }
            passOverLeadIn();
            continue;
        }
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
