/*
 * Wraps the wave service's input and output streams in two parallel classes that each hold one
 * handle and whether it is open. A successful open lets the other calls through; each of them
 * passes through onOpen, which refuses them otherwise. Headers are prepared, then queued, and
 * unprepared once the device has given them back.
 */
#include "RunDevices.h"

#include <cerrno>

namespace {

constexpr uint32_t headerSize = sizeof(WAVEHDR);

} // namespace

// errno is cleared before every call: the error handler reports it as the call's last error.
template<typename Call> MMRESULT InputDevice::onOpen(Call call)
{
    // This check also guards service_: open_ becomes true only after open has found a service, so
    // the call below never dereferences null.
    if (!open_) {
        return MMSYSERR_INVALHANDLE;
    }
    errno = 0;
    return call(*service_);
}

InputDevice::~InputDevice()
{
    // Reset comes first because a wave device refuses to close while it still holds queued
    // buffers.
    if (open_) {
        reset();
        close();
    }
}

MMRESULT InputDevice::open(int deviceId, const WAVEFORMATEX &format)
{
    if (service_ == nullptr) {
        return MMSYSERR_NODRIVER;
    }
    errno = 0;
    const MMRESULT rc = service_->waveInOpen(&handle_, deviceId, &format);
    // A failed open leaves the object closed, so later calls answer MMSYSERR_INVALHANDLE and the
    // destructor does nothing.
    open_ = rc == MMSYSERR_NOERROR;
    return rc;
}

MMRESULT InputDevice::prepare(WAVEHDR &header)
{
    return onOpen(
        [&](WaveService &s) { return s.waveInPrepareHeader(handle_, &header, headerSize); });
}

MMRESULT InputDevice::add(WAVEHDR &header)
{
    return onOpen([&](WaveService &s) { return s.waveInAddBuffer(handle_, &header, headerSize); });
}

MMRESULT InputDevice::start()
{
    return onOpen([&](WaveService &s) { return s.waveInStart(handle_); });
}

MMRESULT InputDevice::stop()
{
    return onOpen([&](WaveService &s) { return s.waveInStop(handle_); });
}

// Hands back the buffers still queued, which must happen before they can be unprepared.
MMRESULT InputDevice::reset()
{
    return onOpen([&](WaveService &s) { return s.waveInReset(handle_); });
}

MMRESULT InputDevice::unprepare(WAVEHDR &header)
{
    return onOpen(
        [&](WaveService &s) { return s.waveInUnprepareHeader(handle_, &header, headerSize); });
}

MMRESULT InputDevice::close()
{
    const MMRESULT rc = onOpen([&](WaveService &s) { return s.waveInClose(handle_); });
    // Cleared even when the close failed, so the destructor does not try a second time.
    open_ = false;
    return rc;
}

template<typename Call> MMRESULT OutputDevice::onOpen(Call call)
{
    if (!open_) {
        return MMSYSERR_INVALHANDLE;
    }
    errno = 0;
    return call(*service_);
}

OutputDevice::~OutputDevice()
{
    if (open_) {
        reset();
        close();
    }
}

MMRESULT OutputDevice::open(int deviceId, const WAVEFORMATEX &format)
{
    if (service_ == nullptr) {
        return MMSYSERR_NODRIVER;
    }
    errno = 0;
    const MMRESULT rc = service_->waveOutOpen(&handle_, deviceId, &format);
    open_ = rc == MMSYSERR_NOERROR;
    return rc;
}

MMRESULT OutputDevice::prepare(WAVEHDR &header)
{
    return onOpen(
        [&](WaveService &s) { return s.waveOutPrepareHeader(handle_, &header, headerSize); });
}

// Takes a header that prepare has already accepted; its address is passed on, so it must stay in
// place until the device is done with it.
MMRESULT OutputDevice::write(WAVEHDR &header)
{
    return onOpen([&](WaveService &s) { return s.waveOutWrite(handle_, &header, headerSize); });
}

MMRESULT OutputDevice::pause()
{
    return onOpen([&](WaveService &s) { return s.waveOutPause(handle_); });
}

MMRESULT OutputDevice::restart()
{
    return onOpen([&](WaveService &s) { return s.waveOutRestart(handle_); });
}

MMRESULT OutputDevice::reset()
{
    return onOpen([&](WaveService &s) { return s.waveOutReset(handle_); });
}

MMRESULT OutputDevice::unprepare(WAVEHDR &header)
{
    return onOpen(
        [&](WaveService &s) { return s.waveOutUnprepareHeader(handle_, &header, headerSize); });
}

MMRESULT OutputDevice::close()
{
    const MMRESULT rc = onOpen([&](WaveService &s) { return s.waveOutClose(handle_); });
    open_ = false;
    return rc;
}

// With no service or no open device there is nothing left to play, so the answer is true and a
// caller waiting for the end is not held up.
bool OutputDevice::drained() const
{
    return service_ == nullptr || !open_ || service_->outputDrained(handle_);
}
