/*
 * Cycles wave headers between an input device and a recording run. After create(), open(),
 * queueAll() and start(), the run alternates between taking the oldest returned header, with
 * collect() or with returned() and retireReturned(), and handing the next free one back with
 * requeue(). The queue gives the order and each header's busy flag tells whether its sound is
 * still to be taken; both must change together. releaseAtEnd() or releaseQuietly() ends the cycle.
 */
#include "engine/runs/InputRing.h"

#include <algorithm>

#include "engine/DeviceHeader.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/RateRefusal.h"
#include "engine/runs/RecordingRun.h"

#include <string>

namespace {

// Makes the call name shown in an error, such as "waveInAddBuffer 3" for header 3.
std::string numbered(const char *name, int32_t number)
{
    return std::string(name) + " " + std::to_string(number);
}

} // namespace

InputRing::InputRing(RecordingRun &run, OvWaveMultitrack &engine)
    : run_(run)
    , engine_(engine)
    , device_(engine.waveService())
{
}

void InputRing::create(int32_t count)
{
    // Both get the same count, because the numbers the queue hands out are used directly as header
    // indexes.
    headers_.create(count);
    queue_.Setup(count);
}

bool InputRing::open(int deviceId, const WAVEFORMATEX &format)
{
    return reportRunOpen(engine_, device_.open(deviceId, format), OpenedFor::Input, deviceId,
                         format, "WaveInOpen");
}

// Stops at the first failure and leaves the headers done so far prepared and queued, so the caller
// must still release the ring.
bool InputRing::queueAll(int64_t bytes)
{
    for (int32_t i = 1; i <= headers_.size(); ++i) {
        const int32_t d = queue_.NewItem();
        WaveHeader &header = headers_(d);
        header.busy = true;
        if (!AllocateWaveBuffer(header, bytes)) {
            engine_.host().messageBox("There is not enough memory for the sound input buffers.",
                                      MessageButtons::Ok);
            return false;
        }
        if (!engine_.AudioErrorHandler(device_.prepare(header.header),
                                       numbered("waveInPrepareHeader", d))) {
            return false;
        }
        engine_.WaitForCallBack(header.header.dwFlags, WHDR_PREPARED);
        if (!engine_.AudioErrorHandler(device_.queue(header.header),
                                       numbered("waveInAddBuffer", d))) {
            return false;
        }
        engine_.WaitForCallBack(header.header.dwFlags, WHDR_PREPARED);
    }
    return true;
}

bool InputRing::start()
{
    return engine_.AudioErrorHandler(device_.start(), "waveInStart");
}

// On either failure neither queue moves, yet the header is no longer busy, so calling again
// returns Nothing instead of storing the same sound twice. StoreFailed shows no message from here.
InputRing::Collected InputRing::collect(OvQueue &logicalQueue)
{
    if (queue_.Count() == 0 || logicalQueue.Count() == 0) {
        return Collected::Nothing;
    }
    WaveHeader &header = headers_(queue_.Oldest());
    if (!header.busy || !isBackFromDevice(header.header)) {
        return Collected::Nothing;
    }
    header.busy = false;
    const int32_t a = logicalQueue.Oldest();
    if (!run_.StoreRecordedBuffer(a, header)) {
        return Collected::StoreFailed;
    }
    if (!run_.WriteCompletedBlock(a)) {
        engine_.host().messageBox(run_.blockWriteFailureText(), MessageButtons::Ok);
        return Collected::WriteFailed;
    }
    // Retired as a pair, and only after the sound is stored; retiring one alone would break the
    // match between header and logical buffer numbers.
    logicalQueue.Retire();
    queue_.Retire();
    return Collected::Stored;
}

bool InputRing::hasReturned()
{
    if (queue_.Count() == 0) {
        return false;
    }
    WaveHeader &header = headers_(queue_.Oldest());
    return header.busy && isBackFromDevice(header.header);
}

bool InputRing::returnedAhead(int32_t ahead)
{
    // Limited to the headers in the queue: with 3 queued, an `ahead` of 5 becomes 2 and looks at
    // the newest; with 1 queued it becomes 0 and the answer is false.
    ahead = std::min(ahead, queue_.Count() - 1);
    if (ahead < 1) {
        return false;
    }
    WaveHeader &header = headers_(queue_.ItemNumber(ahead + 1));
    return header.busy && isBackFromDevice(header.header);
}

const WAVEHDR *InputRing::returned()
{
    return hasReturned() ? &headers_(queue_.Oldest()).header : nullptr;
}

const WAVEHDR *InputRing::held()
{
    if (queue_.Count() == 0 || !headers_(queue_.Oldest()).busy) {
        return nullptr;
    }
    return &headers_(queue_.Oldest()).header;
}

// The caller must be done with the sound by now, since requeue() may give the same memory back to
// the device.
void InputRing::retireReturned()
{
    if (hasReturned()) {
        headers_(queue_.Oldest()).busy = false;
        queue_.Retire();
    }
}

bool InputRing::requeue()
{
    // NextItem() only looks, while NewItem() below takes the header. Having nothing to queue
    // counts as success, so this can be called on every pass of a run.
    if (headers_.size() == 0 || headers_(queue_.NextItem()).busy) {
        return true;
    }
    const int32_t d = queue_.NewItem();
    WaveHeader &header = headers_(d);
    header.busy = true;
    return run_.streamCallSucceeded(device_.queue(header.header), numbered("waveInAddBuffer", d));
}

InputRing::Released InputRing::releaseAtEnd()
{
    // The reset makes the device return its headers; all must be marked done before the first is
    // unprepared, as a header still queued cannot be.
    device_.reset();
    for (int32_t i = 1; i <= headers_.size(); ++i) {
        engine_.WaitForCallBack(headers_(i).header.dwFlags, WHDR_DONE);
    }
    for (int32_t i = 1; i <= headers_.size(); ++i) {
        const MMRESULT rc = device_.unprepare(headers_(i).header);
        if (!engine_.AudioErrorHandler(rc, "waveInUnPrepareHeader_x")) {
            releaseQuietly();
            return Released::UnprepareFailed;
        }
    }
    // The outcome is kept aside so that the memory is freed whether or not the close succeeded.
    const bool closed = engine_.AudioErrorHandler(device_.close(), "waveInClose");
    freeBuffers();
    return closed ? Released::All : Released::CloseFailed;
}

void InputRing::releaseQuietly()
{
    device_.stop();
    device_.reset();
    for (int32_t i = 1; i <= headers_.size(); ++i) {
        device_.unprepare(headers_(i).header);
    }
    device_.close();
    freeBuffers();
}

// The set itself keeps its headers, so size() stays the same after a release.
void InputRing::freeBuffers()
{
    for (int32_t i = 1; i <= headers_.size(); ++i) {
        FreeWaveBuffer(headers_(i));
        headers_(i).busy = false;
    }
}
