// CheckFullDuplex: whether the chosen input and output devices work, alone and together, tried
// with the calls, buffer sizes and start sequence the runs use.

#include "engine/OvWaveMultitrack.h"

#include "engine/runs/EngineRun.h"
#include "engine/runs/RunDevices.h"

#include <type_traits>

namespace {

// Moves the check's progress display one step on, round to 1 past its maximum.
void StepCheckProgress(ProgressObserver *pDisplay)
{
    if (pDisplay == nullptr) {
        return;
    }
    try {
        int64_t value = 0;
        try {
            value = pDisplay->value();
        } catch (...) {
        }
        ++value;
        if (pDisplay->max() < value) {
            value = 1;
        }
        pDisplay->setValue(value);
    } catch (...) {
        // A progress bar that fails must not stop the check.
    }
}

} // namespace

// One device check. Each test ends either by releasing what it used and going on, or through
// the final release, after which the check is over.
class DeviceCheck : public EngineRun
{
public:
    DeviceCheck(OvWaveMultitrack &engine, ProgressObserver *display,
                const std::function<void()> &closeDisplay)
        : EngineRun(engine)
        , display_(display)
        , closeDisplay_(closeDisplay)
    {
    }

    void run();

private:
    enum class Test { Output, Input, FullDuplex };
    // How a step that waits for the device ended: a failed call and a wait that ran out of time
    // lead to different places.
    enum class Outcome { Ok, Failed, TimedOut };

    void tick() { StepCheckProgress(display_); }
    bool prepare();
    bool outputTest();
    bool inputTest();
    bool fullDuplexTest();
    bool startTogether();

    bool openOutput();
    // A device that refused the check's rate is tried again at its own default rate, as a sound
    // server that runs at one rate opens no other.
    template<typename Device> MMRESULT openAtSomeRate(Device &device, int deviceId);
    void useRate(uint32_t rate);
    Outcome prepareOutputHeaders();
    bool writeFirstOutputHeader();
    bool openInput();
    bool queueInputBuffers();
    bool startInput();

    bool unprepareOutputHeaders(bool stopOnTimeout);
    void closeOutput();
    void stopInput();
    void closeInputQuietly();
    void freeHeaders(WaveHeaderSet &headers);
    void finalRelease(Test test);
    void finish();

    ProgressObserver *display_;
    const std::function<void()> &closeDisplay_;
    WaveHeaderSet &outputHeaders_ = waveHeaders_;
    WaveHeaderSet inputHeaders_;
    OvQueue inputQueue_;
    uint32_t firstRate_ = 0; // what the engine object asks for, tried first
    uint32_t outputRate_ = 0; // the rate the output test opened at, 0 before
    uint32_t inputRate_ = 0; // likewise for the input test
    DeviceCheckFindings findings_; // handed to the engine at the start and the end
    // Last, so that they go first: a device a failed close left open gives its headers back
    // before their memory goes.
    OutputDevice output_ {waveService_};
    InputDevice input_ {waveService_};
};

bool OvWaveMultitrack::CheckFullDuplex(intptr_t, ProgressObserver *pDisplay,
                                       const std::function<void()> &closeCheckDisplay)
{
    DeviceCheck check(*this, pDisplay, closeCheckDisplay);
    check.run();
    return false;
}

void DeviceCheck::run()
{
    if (!prepare()) {
        finish();
        return;
    }
    // The input test runs whatever the output gave; the full-duplex test needs a working input.
    if (outputTest() && inputTest() && fullDuplexTest()) {
        findings_.fullDuplex = true;
        finish();
    }
}

bool DeviceCheck::prepare()
{
    tick();
    startFlags(RunKind::DeviceCheck);
    e_.waveCodec = 1;
    const int32_t buffers = e_.NoOfBuffers();
    outputHeaders_.create(buffers);
    inputHeaders_.create(buffers);
    inputQueue_.Setup(buffers);
    AllocateLogicalBuffers(buffers, false);
    std::string error;
    const bool usable = useGeometry(e_.RecordMode(), error);
    firstRate_ = static_cast<uint32_t>(e_.SampleRate());
    useRate(firstRate_);
    findings_ = {};
    e_.setCheckFindings(findings_);
    tick();
    return usable && AllocateMixBuffer();
}

// False when the check is over (a timeout went to the final release).
bool DeviceCheck::outputTest()
{
    if (openOutput()) {
        const Outcome prepared = prepareOutputHeaders();
        if (prepared == Outcome::TimedOut) {
            finalRelease(Test::Output);
            return false;
        }
        if (prepared == Outcome::Ok) {
            tick();
            findings_.output = writeFirstOutputHeader();
        }
    }
    // Waits here until the written buffer has been played.
    if (!unprepareOutputHeaders(true)) {
        finalRelease(Test::Output);
        return false;
    }
    closeOutput();
    return true;
}

bool DeviceCheck::inputTest()
{
    tick();
    useRate(firstRate_);
    if (!openInput() || !queueInputBuffers() || !startInput()) {
        finalRelease(Test::Input);
        return false;
    }
    findings_.input = true;
    stopInput();
    closeInputQuietly();
    return true;
}

bool DeviceCheck::fullDuplexTest()
{
    tick();
    // Both at one rate: the one a test had to fall back to, if any did.
    useRate(inputRate_ != firstRate_ || outputRate_ == 0 ? inputRate_ : outputRate_);
    if (!openOutput() || prepareOutputHeaders() != Outcome::Ok || !startTogether()) {
        finalRelease(Test::FullDuplex);
        return false;
    }
    // The input records while the output plays its buffer out: both devices run together.
    if (!unprepareOutputHeaders(true)) {
        finalRelease(Test::FullDuplex);
        return false;
    }
    closeOutput();
    stopInput();
    tick();
    const MMRESULT closed = input_.tryClose();
    if (!e_.AudioErrorHandler(closed, "waveInClose")) {
        finalRelease(Test::FullDuplex);
        return false;
    }
    freeHeaders(inputHeaders_);
    return true;
}

// The overdub's start: output paused with one buffer queued, input queued and started, then
// the output restarted.
bool DeviceCheck::startTogether()
{
    tick();
    output_.stop();
    tick();
    if (!writeFirstOutputHeader()) {
        return false;
    }
    tick();
    if (!openInput() || !queueInputBuffers() || !startInput()) {
        return false;
    }
    tick();
    const MMRESULT restarted = output_.start();
    return e_.AudioErrorHandler(restarted, "waveOutRestart");
}

// Quiet: a machine without a usable device gets no device message from the check itself.
bool DeviceCheck::openOutput()
{
    const MMRESULT rc = openAtSomeRate(output_, e_.WaveOutDeviceId());
    if (rc == MMSYSERR_NOERROR) {
        outputRate_ = waveFormat_.nSamplesPerSec;
    }
    const bool opened = OvWaveMultitrack::AudioErrorHandlerQuiet(rc, "waveOutOpen");
    if (opened) {
        e_.runState().deviceTaken();
    }
    return opened;
}

DeviceCheck::Outcome DeviceCheck::prepareOutputHeaders()
{
    for (int32_t i = 1; i <= outputHeaders_.size(); ++i) {
        tick();
        WaveHeader &h = outputHeaders_(i);
        if (!AllocateWaveBuffer(h, geometry_.deviceBufferBytes)) {
            return Outcome::Failed;
        }
        const MMRESULT rc = output_.prepare(h.header);
        if (!OvWaveMultitrack::AudioErrorHandlerQuiet(rc, "waveOutPrepareHeader")) {
            return Outcome::Failed;
        }
        if (!e_.WaitForCallBack(h.header.dwFlags, WHDR_PREPARED)) {
            return Outcome::TimedOut;
        }
    }
    return Outcome::Ok;
}

bool DeviceCheck::writeFirstOutputHeader()
{
    WaveHeader &first = outputHeaders_(1);
    const MMRESULT rc = output_.queue(first.header);
    return e_.AudioErrorHandler(rc, "waveOutWrite 1");
}

bool DeviceCheck::openInput()
{
    const MMRESULT rc = openAtSomeRate(input_, e_.WaveInDeviceId());
    if (rc == MMSYSERR_NOERROR) {
        inputRate_ = waveFormat_.nSamplesPerSec;
    }
    return OvWaveMultitrack::AudioErrorHandlerQuiet(rc, "WaveInOpen");
}

template<typename Device> MMRESULT DeviceCheck::openAtSomeRate(Device &device, int deviceId)
{
    const MMRESULT rc = device.open(deviceId, waveFormat_);
    if (rc != WAVERR_BADFORMAT || waveService_ == nullptr) {
        return rc;
    }
    const bool input = std::is_same_v<Device, InputDevice>;
    const uint32_t own = input ? waveService_->inputDeviceDetails(deviceId).defaultRate
                               : waveService_->outputDeviceDetails(deviceId).defaultRate;
    if (own == 0 || own == waveFormat_.nSamplesPerSec) {
        return rc;
    }
    useRate(own);
    return device.open(deviceId, waveFormat_);
}

// The buffers keep their size in bytes: the check only needs the devices to run a while.
void DeviceCheck::useRate(uint32_t rate)
{
    e_.BuildWaveFormat(waveFormat_, geometry_.deviceChannels, static_cast<int32_t>(rate));
}

bool DeviceCheck::queueInputBuffers()
{
    for (int32_t i = 1; i <= inputHeaders_.size(); ++i) {
        const int32_t number = inputQueue_.NewItem();
        WaveHeader &h = inputHeaders_(number);
        h.busy = true;
        tick();
        if (!AllocateWaveBuffer(h, geometry_.deviceBufferBytes)) {
            return false;
        }
        const std::string suffix = " " + std::to_string(number);
        const MMRESULT prepared = input_.prepare(h.header);
        if (!OvWaveMultitrack::AudioErrorHandlerQuiet(prepared, "waveInPrepareHeader" + suffix)
            || !e_.WaitForCallBack(h.header.dwFlags, WHDR_PREPARED)) {
            return false;
        }
        const MMRESULT added = input_.queue(h.header);
        if (!OvWaveMultitrack::AudioErrorHandlerQuiet(added, "waveInAddBuffer" + suffix)
            || !e_.WaitForCallBack(h.header.dwFlags, WHDR_PREPARED)) {
            return false;
        }
    }
    return true;
}

bool DeviceCheck::startInput()
{
    tick();
    const MMRESULT rc = input_.start();
    return e_.AudioErrorHandler(rc, "waveInStart");
}

// False when a header did not come back in time; with stopOnTimeout the first such header ends
// the walk, otherwise each header is still waited for once.
bool DeviceCheck::unprepareOutputHeaders(bool stopOnTimeout)
{
    bool allBack = true;
    for (int32_t i = 1; i <= outputHeaders_.size(); ++i) {
        tick();
        WaveHeader &h = outputHeaders_(i);
        output_.unprepare(h.header);
        if (!e_.WaitForCallBack(h.header.dwFlags, WHDR_DONE)) {
            allBack = false;
            if (stopOnTimeout) {
                break;
            }
        }
    }
    return allBack;
}

void DeviceCheck::closeOutput()
{
    tick();
    output_.tryClose();
    freeHeaders(outputHeaders_);
}

// Stops the input and takes its buffers back: reset hands every queued one back.
void DeviceCheck::stopInput()
{
    tick();
    if (!input_.isOpen()) {
        return;
    }
    input_.stop();
    input_.reset();
    for (int32_t i = 1; i <= inputHeaders_.size(); ++i) {
        tick();
        WaveHeader &h = inputHeaders_(i);
        input_.unprepare(h.header);
        h.busy = false;
    }
}

void DeviceCheck::closeInputQuietly()
{
    tick();
    input_.tryClose();
    freeHeaders(inputHeaders_);
}

void DeviceCheck::freeHeaders(WaveHeaderSet &headers)
{
    for (int32_t i = 1; i <= headers.size(); ++i) {
        WaveHeader &h = headers(i);
        if (!h.memory.empty()) {
            tick();
            FreeWaveBuffer(h);
        }
    }
}

void DeviceCheck::finalRelease(Test test)
{
    switch (test) {
    case Test::Output:
        findings_.output = false;
        break;
    case Test::Input:
        findings_.input = false;
        break;
    case Test::FullDuplex:
        findings_.fullDuplex = false;
        break;
    }
    // The output may be paused with a buffer queued (the input failed to start beside it); the
    // reset hands that buffer back at once instead of waiting out the clock for it.
    output_.reset();
    unprepareOutputHeaders(false);
    closeOutput();
    stopInput();
    closeInputQuietly();
    tick();
    finish();
}

void DeviceCheck::finish()
{
    logicalBuffers_.clear();
    mixBuffer_.clear();
    if (closeDisplay_) {
        closeDisplay_();
    }
    e_.setCheckFindings(findings_);
    host_.yield(std::chrono::milliseconds(0));
    e_.runState().over();
    e_.runState().deviceReleased();
}
