#pragma once

#include "engine/runs/OvQueue.h"
#include "engine/runs/RunDevices.h"
#include "engine/runs/RunStructures.h"

#include <cstdint>

class OvWaveMultitrack;
class RecordingRun;

// The input side of the record and overdub runs: NoOfBuffers wave headers on one input device,
// handed out in turn by a queue of their own, each busy while the device holds it.
//
// Input header k always carries the sound of logical buffer k: every header is queued in order
// before the start, each is queued again as soon as its sound is stored, and what comes back is
// stored into the oldest logical buffer, which the logical queue hands out in the same rotation.
//
// Failures that count are reported through the engine's AudioErrorHandler with the names the
// runs have always shown. Memory and the device are released on every path; the destructor
// frees what a run left behind.
class InputRing
{
public:
    // Stores into run; reports through engine, whose wave service it opens.
    InputRing(RecordingRun &run, OvWaveMultitrack &engine);

    void create(int32_t count);
    // Reported as "WaveInOpen".
    bool open(int deviceId, const WAVEFORMATEX &format);
    bool isOpen() const { return device_.isOpen(); }
    int32_t size() const { return headers_.size(); }

    // Gives every header `bytes` of zeroed memory, prepares it and queues it to the device.
    bool queueAll(int64_t bytes);
    bool start();

    enum class Collected { Nothing, Stored, StoreFailed, WriteFailed };
    // When the oldest header is back, stores it into the oldest logical buffer, writes that
    // buffer's block if it was its last, and retires both. A failed write has been shown to the
    // user, naming the file and the reason, by the time WriteFailed comes back.
    Collected collect(OvQueue &logicalQueue);
    // Queues the next header again unless the device still holds it.
    bool requeue();
    // True when the device has given the oldest header back and it waits to be collected.
    bool hasReturned();
    // The oldest header once the device has given it back, else null; retireReturned() hands it
    // on, for requeue() to queue again. For a run that stores it in its own way.
    const WAVEHDR *returned();
    // The header `ahead` places after the oldest is back as well (1: the next one).
    bool returnedAhead(int32_t ahead = 1);
    void retireReturned();
    // The oldest header the device holds: the one it fills now, or has given back and the run
    // has not collected yet; null when it holds none.
    const WAVEHDR *held();
    InputDevice &device() { return device_; }

    enum class Released { All, UnprepareFailed, CloseFailed };
    // The end of a run that went well: reset, wait for every header, unprepare them and close.
    // A failed unprepare is reported and the rest released quietly; a failed close is reported
    // and the memory freed all the same.
    Released releaseAtEnd();
    // Stop, reset, unprepare, close and free, nothing reported: the end after a failure.
    void releaseQuietly();

private:
    void freeBuffers();

    RecordingRun &run_;
    OvWaveMultitrack &engine_;
    WaveHeaderSet headers_;
    OvQueue queue_;
    // Last, so that it goes first: a device still open gives its headers back before their
    // memory goes.
    InputDevice device_;
};
