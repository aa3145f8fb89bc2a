// A calibration: the signal out, what the input heard back, and the lag between them.

#include "engine/runs/CalibrationRun.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/align/Calibration.h"
#include "engine/align/TakeShift.h"
#include "engine/runs/EngineRun.h"
#include "engine/runs/RateRefusal.h"
#include "engine/runs/RunDevices.h"

#include <algorithm>
#include <cstring>

namespace {

// 16383 frames: 0.37 s at 44100 Hz, a spike 42 dB over the correlation's floor.
constexpr int SignalOrder = 14;
// A quarter of full scale: loud enough over any noise, far from clipping anywhere on the way.
constexpr int16_t SignalAmplitude = 8192;
// Silence before the signal, so that a stream that drops or fades in its first frames does not
// cut into it.
constexpr double LeadInSeconds = 0.1;
// The longest delay looked for; sound servers and USB links stay well inside it.
constexpr double LongestDelaySeconds = 1.5;
constexpr double BufferSeconds = 0.05;

} // namespace

class CalibrationRun : public EngineRun
{
public:
    CalibrationRun(OvWaveMultitrack &engine, uint32_t rate);
    CalibrationResult run();

private:
    bool fail(const std::string &why);
    bool createHeaders(WaveHeaderSet &headers, int64_t bytes);
    bool openAndQueue();
    bool startTogether();
    bool collect();
    void release();
    std::vector<int16_t> heard();
    void takeClockStamps();
    CalibrationResult measure();

    const uint32_t rate_;
    const std::vector<int16_t> signal_;
    const int64_t leadIn_;
    int64_t framesPerBuffer_ = 0;
    int32_t buffers_ = 0;
    CalibrationResult result_;
    // The devices' own account of the delay, as an overdub reads it.
    StreamTimeline outputClock_;
    StreamTimeline inputClock_;
    int64_t outputPeriodFrames_ = 0;
    WaveHeaderSet inputHeaders_;
    // After the headers, so that a device left open gives its headers back before they go.
    OutputDevice output_ {waveService_};
    InputDevice input_ {waveService_};
};

CalibrationResult Calibrate(OvWaveMultitrack &engine, uint32_t rate)
{
    return CalibrationRun(engine, rate).run();
}

CalibrationRun::CalibrationRun(OvWaveMultitrack &engine, uint32_t rate)
    : EngineRun(engine)
    , rate_(rate)
    , signal_(maximumLengthSequence(SignalOrder, SignalAmplitude))
    , leadIn_(static_cast<int64_t>(rate * LeadInSeconds))
    , outputClock_(rate)
    , inputClock_(rate)
{
}

CalibrationResult CalibrationRun::run()
{
    if (rate_ < 8000 || rate_ > 192000) {
        fail("The rate " + std::to_string(rate_) + " Hz cannot be calibrated (8000 to 192000 Hz).");
        return result_;
    }
    framesPerBuffer_ = std::max<int64_t>(1, static_cast<int64_t>(rate_ * BufferSeconds));
    const int64_t frames = leadIn_ + static_cast<int64_t>(signal_.size())
        + static_cast<int64_t>(rate_ * LongestDelaySeconds);
    buffers_ = static_cast<int32_t>((frames + framesPerBuffer_ - 1) / framesPerBuffer_);
    // Its streams are timed as an overdub's, so that the delay it stores is the one an overdub's
    // clocks leave out.
    if (waveService_ != nullptr) {
        waveService_->setBufferHint(
            {static_cast<uint32_t>(framesPerBuffer_), static_cast<uint32_t>(buffers_), true});
    }
    // At the rate asked for, whatever the engine is set up for: BuildWaveFormat keeps the format
    // of an engine that holds no recording (the probe the calibration runs on) as it was.
    waveFormat_.wFormatTag = WAVE_FORMAT_PCM;
    waveFormat_.nChannels = 2;
    waveFormat_.nSamplesPerSec = rate_;
    waveFormat_.wBitsPerSample = 16;
    waveFormat_.nBlockAlign = 4;
    waveFormat_.nAvgBytesPerSec = rate_ * 4;
    waveFormat_.cbSize = 0;
    startFlags(RunKind::Calibration);
    const bool collected = openAndQueue() && startTogether() && collect();
    if (collected) {
        takeClockStamps();
    }
    release();
    e_.runState().over();
    e_.runState().deviceReleased();
    e_.runState().ended(collected);
    if (collected) {
        result_ = measure();
    }
    return result_;
}

bool CalibrationRun::fail(const std::string &why)
{
    result_.measured = false;
    result_.refusal = why;
    return false;
}

bool CalibrationRun::createHeaders(WaveHeaderSet &headers, int64_t bytes)
{
    headers.create(buffers_);
    for (int32_t i = 1; i <= buffers_; ++i) {
        if (!AllocateWaveBuffer(headers(i), bytes)) {
            return fail("There is not enough memory for the calibration's sound buffers.");
        }
    }
    return true;
}

// The overdub's order: the output opened, primed and paused, then the input opened and queued.
bool CalibrationRun::openAndQueue()
{
    const int64_t bytes = framesPerBuffer_ * waveFormat_.nBlockAlign;
    if (!createHeaders(waveHeaders_, bytes) || !createHeaders(inputHeaders_, bytes)) {
        return false;
    }
    // The signal on both channels, after the lead-in; silence in the rest.
    for (size_t i = 0; i < signal_.size(); ++i) {
        const int64_t frame = leadIn_ + static_cast<int64_t>(i);
        WaveHeader &h = waveHeaders_(static_cast<int32_t>(frame / framesPerBuffer_) + 1);
        const int16_t pair[2] = {signal_[i], signal_[i]};
        std::memcpy(h.header.lpData + (frame % framesPerBuffer_) * 4, pair, sizeof pair);
    }
    const int outId = e_.WaveOutDeviceId();
    if (!reportRunOpen(e_, output_.open(outId, waveFormat_), OpenedFor::Output, outId, waveFormat_,
                       "waveOutOpen")) {
        return fail("The output device did not open.");
    }
    e_.runState().deviceTaken();
    output_.stop();
    for (int32_t i = 1; i <= buffers_; ++i) {
        WAVEHDR &h = waveHeaders_(i).header;
        if (!e_.AudioErrorHandler(output_.prepare(h), "waveOutPrepareHeader")
            || !e_.AudioErrorHandler(output_.queue(h), "waveOutWrite " + std::to_string(i))) {
            return fail("The output device did not take the calibration signal.");
        }
    }
    const int inId = e_.WaveInDeviceId();
    if (!reportRunOpen(e_, input_.open(inId, waveFormat_), OpenedFor::Input, inId, waveFormat_,
                       "WaveInOpen")) {
        return fail("The input device did not open.");
    }
    for (int32_t i = 1; i <= buffers_; ++i) {
        WAVEHDR &h = inputHeaders_(i).header;
        if (!e_.AudioErrorHandler(input_.prepare(h), "waveInPrepareHeader " + std::to_string(i))
            || !e_.AudioErrorHandler(input_.queue(h), "waveInAddBuffer " + std::to_string(i))) {
            return fail("The input device did not take the recording buffers.");
        }
    }
    return true;
}

bool CalibrationRun::startTogether()
{
    if (!e_.AudioErrorHandler(input_.start(), "waveInStart")
        || !e_.AudioErrorHandler(output_.start(), "waveOutRestart")) {
        return fail("The devices did not start.");
    }
    return true;
}

// Every input buffer, in turn; the output plays meanwhile.
bool CalibrationRun::collect()
{
    for (int32_t i = 1; i <= buffers_; ++i) {
        if (!e_.WaitForCallBack(inputHeaders_(i).header.dwFlags, WHDR_DONE)) {
            return fail("The input device stopped returning sound during the calibration.");
        }
    }
    return true;
}

void CalibrationRun::release()
{
    output_.reset();
    for (int32_t i = 1; i <= waveHeaders_.size(); ++i) {
        output_.unprepare(waveHeaders_(i).header);
    }
    output_.close();
    input_.stop();
    input_.reset();
    for (int32_t i = 1; i <= inputHeaders_.size(); ++i) {
        input_.unprepare(inputHeaders_(i).header);
    }
    input_.close();
}

// Left and right together: a cable in either input socket is heard.
std::vector<int16_t> CalibrationRun::heard()
{
    std::vector<int16_t> mono;
    mono.reserve(static_cast<size_t>(buffers_ * framesPerBuffer_));
    for (int32_t i = 1; i <= inputHeaders_.size(); ++i) {
        const WAVEHDR &h = inputHeaders_(i).header;
        const size_t frames = h.dwBytesRecorded.load() / 4;
        for (size_t f = 0; f < frames; ++f) {
            int16_t pair[2];
            std::memcpy(pair, h.lpData + f * 4, sizeof pair);
            mono.push_back(static_cast<int16_t>((int32_t(pair[0]) + pair[1]) / 2));
        }
    }
    return mono;
}

void CalibrationRun::takeClockStamps()
{
    std::vector<ClockStamp> stamps;
    output_.takeClockStamps(stamps);
    outputClock_.add(stamps);
    // The period the output ran in most: one late callback handing over more says nothing of
    // the wait a monitored input has.
    std::vector<uint32_t> periods;
    periods.reserve(stamps.size());
    for (const ClockStamp &stamp : stamps) {
        periods.push_back(stamp.frames);
    }
    if (!periods.empty()) {
        const auto middle = periods.begin() + std::ptrdiff_t(periods.size() / 2);
        std::nth_element(periods.begin(), middle, periods.end());
        outputPeriodFrames_ = *middle;
    }
    stamps.clear();
    input_.takeClockStamps(stamps);
    inputClock_.add(stamps);
}

CalibrationResult CalibrationRun::measure()
{
    CalibrationResult result;
    const std::vector<int16_t> input = heard();
    const auto peak = correlationPeak(signal_, input);
    if (!peak || peak->lag < leadIn_) {
        result.refusal = "The input did not hear the calibration signal: connect the output to "
                         "the input (a loopback cable, or the sound server's monitor of the "
                         "output) and calibrate again.";
        return result;
    }
    result.measured = true;
    result.roundTripFrames = peak->lag - leadIn_;
    // An overdub shifts by what the clocks say and adds the stored delay: only what they do not
    // account for is stored. Without clocks the overdub pairs its buffers, as the measurement did.
    const auto span = inputSpan(outputClock_, inputClock_, static_cast<uint64_t>(peak->lag), 1);
    result.clockFrames = span && span->played ? span->shift : 0;
    result.delayFrames = result.roundTripFrames - result.clockFrames;
    result.coefficient = peak->coefficient;
    result.outputPeriodFrames = outputPeriodFrames_;
    return result;
}
