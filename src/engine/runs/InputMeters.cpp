/*
 * Keeps an input device running outside a take and turns what it delivers into meter levels.
 * open() queues a ring of headers and starts the device; each service() call then takes the
 * returned headers in ring order, measures them and queues them again, and tells the idle monitor
 * of the device and the armed state. A failure once the device is open ends in close(), which also
 * runs before every open, so no half-opened state is left behind.
 */
#include "engine/runs/InputMeters.h"

#include "engine/BufferGeometry.h"
#include "engine/DeviceHeader.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/MeterLevels.h"

#include <string>

InputMeters::InputMeters(OvWaveMultitrack &engine, ChannelMeterObserver &meters)
    : engine_(engine)
    , meters_(meters)
    , monitor_(engine)
    , device_(engine.waveService())
{
}

InputMeters::~InputMeters()
{
    close();
}

bool InputMeters::open(int deviceId, bool armed)
{
    // service() comes here with the device still open, so the old stream and its buffers have to
    // go before new ones are made.
    close();
    deviceId_ = deviceId;
    // Settled before openDevice(), which passes it to the wave service in the buffer hint.
    live_ = IdleMonitor::wanted(engine_, armed);
    if (!openDevice()) {
        return false;
    }
    monitor_.follow(device_, channels_, deviceId_, armed);
    return true;
}

bool InputMeters::openDevice()
{
    channels_ = deviceChannelsForMode(engine_.RecordMode());
    // The take's format, whether or not a run has set the engine up yet.
    const WAVEFORMATEX format = pcm16Format(channels_, engine_.SampleRate());
    // At 44100 Hz a 50 ms buffer holds 44100 * 50 / 1000 = 2205 frames, which in stereo makes 2205
    // * 2 * 2 = 8820 bytes per header.
    const int64_t frames = int64_t {engine_.SampleRate()} * bufferPeriod.count() / 1000;
    // Its own buffers, not those of whichever run set the service up last.
    if (WaveService *service = engine_.waveService()) {
        service->setBufferHint(
            {static_cast<uint32_t>(frames), static_cast<uint32_t>(bufferCount), false, live_});
    }
    if (!engine_.AudioErrorHandler(device_.open(deviceId_, format), "waveInOpen")) {
        return false;
    }
    headers_.create(bufferCount);
    for (int32_t i = 1; i <= bufferCount; ++i) {
        WaveHeader &header = headers_(i);
        if (!AllocateWaveBuffer(header, frames * channels_ * 2)) {
            engine_.host().messageBox("There is not enough memory for the sound input buffers.",
                                      MessageButtons::Ok);
            close();
            return false;
        }
        if (!engine_.AudioErrorHandler(device_.prepare(header.header), "waveInPrepareHeader")
            || !queue(i)) {
            close();
            return false;
        }
    }
    // The headers were queued from 1 upwards, and the device fills them in that order.
    next_ = 1;
    if (!engine_.AudioErrorHandler(device_.start(), "waveInStart")) {
        close();
        return false;
    }
    return true;
}

bool InputMeters::queue(int32_t number)
{
    WaveHeader &header = headers_(number);
    header.busy = true;
    return engine_.AudioErrorHandler(device_.queue(header.header), "waveInAddBuffer");
}

bool InputMeters::service(bool armed)
{
    if (!isOpen()) {
        return false;
    }
    // Monitoring wanted now by an input opened without it: opened again in short periods.
    if (IdleMonitor::wanted(engine_, armed) && !live_) {
        // Only this direction reopens: an input already in short periods keeps them when
        // monitoring stops, until it is closed.
        return open(deviceId_, armed);
    }
    monitor_.follow(device_, channels_, deviceId_, armed);
    clearDroppedTracks();
    // At most one round of the ring per call: a card faster than the window cannot keep it here.
    for (int32_t taken = 0; taken < bufferCount; ++taken) {
        WaveHeader &header = headers_(next_);
        // Buffers come back in the order they were queued, so the first one still out ends the
        // round.
        if (!isBackFromDevice(header.header)) {
            break;
        }
        header.busy = false;
        showBuffer(header.header);
        if (!queue(next_)) {
            close();
            return false;
        }
        // Wraps within 1 to 4: after header 3 comes 3 % 4 + 1 = 4, after header 4 comes 4 % 4 + 1
        // = 1.
        next_ = next_ % bufferCount + 1;
    }
    return true;
}

void InputMeters::showBuffer(const WAVEHDR &header)
{
    // Capped at the buffer's length, so that measuring cannot run past its memory.
    const uint32_t bytes = std::min(header.dwBytesRecorded.load(), header.dwBufferLength);
    const int64_t frames = bytes / 2 / channels_;
    if (frames > 0) {
        showInputLevels(engine_, meters_, reinterpret_cast<const int16_t *>(header.lpData), frames,
                        channels_);
    }
}

// The strip may change the record selection while REC is armed: a track that no longer records
// must not keep the level it showed.
void InputMeters::clearDroppedTracks()
{
    const int32_t first = engine_.firstRecordTrack();
    // 0 means no second track: a mono input, or a single record track, lights one meter only.
    const int32_t second
        = channels_ == 2 && engine_.recordTrackCount() == 2 ? engine_.secondRecordTrack() : 0;
    for (const int32_t shown : {shownFirst_, shownSecond_}) {
        // Each old track is compared with both new ones, so swapping the two clears nothing.
        if (shown >= 1 && shown != first && shown != second) {
            meters_.clear(shown);
        }
    }
    shownFirst_ = first;
    shownSecond_ = second;
}

void InputMeters::valuesChanged(bool armed)
{
    monitor_.publish(armed);
}

void InputMeters::close()
{
    monitor_.close(device_);
    if (device_.isOpen()) {
        device_.stop();
        // The reset makes the device give back every queued header; one still queued could be
        // neither unprepared nor freed.
        device_.reset();
        for (int32_t i = 1; i <= headers_.size(); ++i) {
            device_.unprepare(headers_(i).header);
        }
        device_.close();
    }
    freeBuffers();
    for (const int32_t shown : {shownFirst_, shownSecond_}) {
        if (shown >= 1) {
            meters_.clear(shown);
        }
    }
    // Forgotten once cleared, so a second close() leaves alone meters that something else may be
    // using by then.
    shownFirst_ = shownSecond_ = 0;
}

void InputMeters::freeBuffers()
{
    for (int32_t i = 1; i <= headers_.size(); ++i) {
        FreeWaveBuffer(headers_(i));
        headers_(i).busy = false;
    }
    headers_.clear();
}
