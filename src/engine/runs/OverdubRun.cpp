// The overdub run: the tracks chosen for playback play while the input is recorded into the
// record tracks of the same frames, block by block, read, played, recorded and written back.

#include "engine/DeviceHeader.h"
#include "engine/OvWaveMultitrack.h"

#include "engine/AudioErrorText.h"
#include "engine/align/TakeAligner.h"
#include "engine/align/TakeHindsight.h"
#include "engine/format/OvRawFile.h"
#include "engine/runs/HeardOutput.h"
#include "engine/runs/InputRing.h"
#include "engine/runs/RateRefusal.h"
#include "engine/runs/RecordingRun.h"
#include "engine/runs/RunDevices.h"

#include <algorithm>
#include <string>

namespace {

// The input kept for placing the take's start again once it has ended: a take's shift is read
// well enough by then.
constexpr double HindsightSeconds = 20.0;

// Input that comes back while the output hands back nothing of what it was given: past the
// output's ring and this much more, the output has stopped (or never began) for good. Input alone
// can never end the take, since nothing more is played for it to be placed under.
constexpr double OutputStallSeconds = 5.0;

} // namespace

// One EditWave call. The output ring uses the run's wave headers; output header k and logical
// buffer k travel together. The input does not: what it brings is written where the device clocks
// say it was played (TakeAligner), so a logical buffer is done once the input has come back past
// its last frame, which may take several input buffers after it was played.
class OverdubRun : public RecordingRun
{
public:
    explicit OverdubRun(OvWaveMultitrack &engine)
        : RecordingRun(engine)
        , input_(*this, engine)
        , aligner_(static_cast<uint32_t>(std::max(engine.SampleRate(), 1)),
                   engine.CalibratedDelayFrames(), engine.StoredShiftFrames())
        , hindsight_(static_cast<uint32_t>(std::max(engine.SampleRate(), 1)),
                     engine.CalibratedDelayFrames(), engine.StoredShiftFrames())
        , output_(engine.waveService())
    {
    }

    bool run();

protected:
    const char *activity() const override { return "the overdub"; }

private:
    enum class Outcome { Ended, Running, Failed, OutputLost };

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
    bool outputStalled() const;
    bool canFeedOutput();
    void takeClockStamps();
    Outcome storeInput();
    bool clocksPending();
    bool placeInput(const WAVEHDR &header, int64_t offset, int64_t first, int64_t frames);
    Outcome retireCovered();
    void remarkXruns();
    Outcome finishAtEnd();
    bool playedOut();
    bool workWaiting();
    void showHeard();
    bool releaseOutput(bool reportClose);
    bool placeAgain();
    bool endWell();
    bool endOutputLost();
    bool releasePath();

    OvQueue outputQueue_;
    WAVEFORMATEX inputFormat_;
    int64_t inputBytes_ = 0;
    InputRing input_;
    // The end of the recording or the stop position was read: the buffers loaded before it still
    // play, and the run ends once the input paired with each of them is stored.
    bool ending_ = false;
    int64_t spanEnd_ = 1; // the frame after the last one played
    int32_t toStore_ = 0; // loaded buffers whose input is not stored yet, once ending_
    bool draining_ = false;
    TakeAligner aligner_;
    TakeHindsight hindsight_;
    // What both clocks noted since the last store, for the aligner and the hindsight alike.
    std::vector<ClockStamp> takenOutput_;
    std::vector<ClockStamp> takenInput_;
    uint64_t inputFrames_ = 0; // header frames the input has brought back
    int64_t covered_ = 0; // frames of the take, from its first, the input has reached
    int64_t retired_ = 0; // logical buffers of the take done with, in order
    int64_t postRoll_ = 0; // input frames that came back after the output played out
    bool lateTold_ = false; // the user has heard that the devices ran late
    uint64_t underrunBase_ = 0; // the devices' counts when the take began
    uint64_t overrunBase_ = 0;
    // Input frames back since the output last handed a header back, while it held some.
    int64_t stalledFrames_ = 0;
    HeardOutput heard_ {e_};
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
    startFlags(RunKind::Overdub);
    e_.setLastTake({});
    if (!prepare()) {
        return endBeforeDevice();
    }
    const int outputId = e_.WaveOutDeviceId();
    if (!reportRunOpen(e_, output_.open(outputId, waveFormat_), OpenedFor::Output, outputId,
                       waveFormat_, "waveOutOpen")) {
        return endBeforeDevice();
    }
    e_.runState().deviceTaken();
    mixLate(output_, e_.playbackEnables(), &heard_.levels(), heard_.firstFrame());
    hearClick(firstFrame(), static_cast<uint64_t>(countInFrames()), INT64_MIN, spanEnd_);
    if (!primeOutput() || !input_.open(e_.WaveInDeviceId(), inputFormat_)
        || !input_.queueAll(inputBytes_)) {
        return releasePath();
    }
    monitorInput(input_.device(), inputFormat_.nChannels, e_.WaveInDeviceId());
    Outcome outcome = startDevices();
    if (outcome == Outcome::Running) {
        outcome = stream();
    }
    switch (outcome) {
    case Outcome::Ended:
        return endWell();
    case Outcome::OutputLost:
        return endOutputLost();
    default:
        return releasePath();
    }
}

// The file, the rings, both formats and the blocks. False, with the reason shown, when the run
// cannot go ahead. The recorded tracks replace sound inside the recording; it never grows.
bool OverdubRun::prepare()
{
    if (!openForWriting(e_.PlaybackMode(), true)) {
        return false;
    }
    startClick();
    startBefore(preRollFrames(punchFrame()));
    spanEnd_ = firstFrame() + framesLeftInSpan();
    heard_.start(e_.currentFrame(), e_.currentFrame() + framesLeftInSpan());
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
    hindsight_.keep(static_cast<uint32_t>(inputChannels),
                    static_cast<uint64_t>(HindsightSeconds * e_.SampleRate()));
    startProgress();
    return allocateBlocks(true);
}

bool OverdubRun::primeOutput()
{
    for (int32_t i = 1; i <= waveHeaders_.size(); ++i) {
        WaveHeader &header = waveHeaders_(i);
        if (!AllocateWaveBuffer(header, outputHeaderBytes())) {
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
        if (loaded == Outcome::Ended) {
            e_.runState().reachedEnd();
        }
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
    underrunBase_ = output_.xruns();
    overrunBase_ = input_.device().xruns();
    return Outcome::Running;
}

OverdubRun::Outcome OverdubRun::stream()
{
    while (e_.Playing()) {
        yield(workWaiting());
        if (const Outcome read = readAhead(); read != Outcome::Running) {
            return read;
        }
        if (const Outcome fed = feedOutput(); fed != Outcome::Running) {
            return fed;
        }
        reclaimOutput();
        showHeard();
        yield(workWaiting());
        if (const Outcome stored = storeInput(); stored != Outcome::Running) {
            return stored;
        }
        remarkXruns();
        if (outputStalled()) {
            return Outcome::OutputLost;
        }
        if (ending_ && toStore_ == 0) {
            if (const Outcome finished = finishAtEnd(); finished != Outcome::Running) {
                return finished;
            }
        }
    }
    return Outcome::Ended;
}

// The input has come back past the last frame played: the blocks it was stored in go back to
// the file whole, and the run ends once the output has played out what it holds.
OverdubRun::Outcome OverdubRun::finishAtEnd()
{
    if (!WriteStoredBlocks()) {
        tell(blockWriteFailureText());
        return Outcome::Failed;
    }
    if (!playedOut()) {
        return Outcome::Running;
    }
    heard_.showEnd(true);
    e_.runState().reachedEnd();
    return Outcome::Ended;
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

void OverdubRun::takeClockStamps()
{
    takenOutput_.clear();
    output_.takeClockStamps(takenOutput_);
    takenInput_.clear();
    input_.device().takeClockStamps(takenInput_);
    aligner_.addStamps(takenOutput_, takenInput_);
    hindsight_.addStamps(takenOutput_, takenInput_);
    heard_.add(takenOutput_);
}

// Stores and requeues every input header already back, at most one ring's worth, so that Stop is
// still seen on a card that fills buffers as fast as they are queued. One header a pass let the
// input fall behind for good on a busy machine or a fast card, and the device then dropped sound.
OverdubRun::Outcome OverdubRun::storeInput()
{
    takeClockStamps();
    const auto frameBytes = static_cast<int64_t>(inputFormat_.nBlockAlign);
    for (int32_t taken = 0; taken < input_.size(); ++taken) {
        if (ending_ && toStore_ == 0) {
            break;
        }
        const WAVEHDR *header = input_.returned();
        if (header == nullptr || clocksPending()) {
            break;
        }
        const int64_t frames
            = std::min(header->dwBytesRecorded.load(), header->dwBufferLength) / frameBytes;
        arriving_.finish(*header);
        const std::vector<TakeAligner::Piece> &pieces
            = aligner_.place(inputFrames_, static_cast<uint64_t>(frames));
        for (const TakeAligner::Piece &piece : pieces) {
            const auto offset = static_cast<int64_t>(piece.inputFrame - inputFrames_);
            if (!placeInput(*header, offset, static_cast<int64_t>(piece.inputFrame) - piece.shift,
                            static_cast<int64_t>(piece.frames))) {
                return Outcome::Ended;
            }
        }
        hindsight_.placed(inputFrames_, static_cast<uint64_t>(frames),
                          reinterpret_cast<const int16_t *>(header->lpData), pieces);
        inputFrames_ += static_cast<uint64_t>(frames);
        stalledFrames_ = outputQueue_.Count() > 0 ? stalledFrames_ + frames : 0;
        if (ending_ && output_.drained()) {
            postRoll_ += frames;
        }
        input_.retireReturned();
        if (!input_.requeue()) {
            return Outcome::Failed;
        }
        if (const Outcome retired = retireCovered(); retired != Outcome::Running) {
            return retired;
        }
    }
    // Input lost at the very end would leave the last frames waiting for good: a second of
    // input after the output fell silent is as long as the take waits for them.
    if (ending_ && postRoll_ > e_.SampleRate() && toStore_ > 0) {
        toStore_ = 0;
    }
    if (aligner_.guessedFirstTime()) {
        host_.remark("The sound card's clocks could not be trusted: this take may be out of step "
                     "with the tracks played.");
    }
    return Outcome::Running;
}

// The clocks will say more about the input header that is back within a period: its storing
// waits for that, or at most until the next header is back, for a device that stops noting
// periods. A header can come back before the period that holds its last frame is noted, so that
// frame is the one asked about. Storing it early, or after a bounded number of passes that a
// busy start-up used up at once, put its input in with a guessed shift: the take's first buffers
// were written with what the input heard before the output began, and what they played was
// then dropped as coming back too late. Until the take has measured a shift, a header waits
// while half the ring is still free to record into: the first few periods of a stream are often
// stamped unevenly, and a guess then wrote the take's start twice, once out of step.
bool OverdubRun::clocksPending()
{
    const WAVEHDR *header = input_.returned();
    if (header == nullptr) {
        return false;
    }
    const auto frameBytes = static_cast<uint64_t>(std::max<int>(inputFormat_.nBlockAlign, 1));
    const uint64_t frames
        = std::min(header->dwBytesRecorded.load(), header->dwBufferLength) / frameBytes;
    const uint64_t last = inputFrames_ + std::max<uint64_t>(frames, 1) - 1;
    const int32_t reserve = aligner_.measured() ? 1 : std::max(input_.size() / 2, 1);
    return aligner_.pending(last) && !input_.returnedAhead(reserve);
}

// Stores `frames` input frames of the header from frame `offset` on, which belong to take frames
// first, first + 1, ..., into the logical buffers played there. Frames before the take's start,
// or past the buffers played so far, are dropped.
bool OverdubRun::placeInput(const WAVEHDR &header, int64_t offset, int64_t first, int64_t frames)
{
    const int64_t perBuffer = geometry_.framesPerBuffer;
    const int64_t channels = inputFormat_.nChannels;
    const int16_t *samples = reinterpret_cast<const int16_t *>(header.lpData) + offset * channels;
    int64_t played = 0; // logical buffers from the oldest on that went to the output
    while (played < logicalQueue_.Count()
           && logicalBuffer(logicalQueue_.ItemNumber(static_cast<int32_t>(played + 1))).queued
           && !(ending_ && played + 1 == logicalQueue_.Count())) {
        ++played;
    }
    // What the input brought while the pre-roll played, or after the stop position, is passed
    // over as if stored: the take writes between the two positions only.
    const int64_t punch = punchFrame() - firstFrame();
    const int64_t reach = std::min(first + frames, (retired_ + played) * perBuffer);
    const int64_t from = std::max({first, retired_ * perBuffer, punch});
    const int64_t to = std::min(reach, punchEnd() - firstFrame());
    covered_ = std::max(covered_, std::min(reach, punch));
    for (int64_t at = from; at < to;) {
        const int64_t b = at / perBuffer;
        const int64_t n = std::min(to, (b + 1) * perBuffer) - at;
        const int32_t a = logicalQueue_.ItemNumber(static_cast<int32_t>(b - retired_ + 1));
        if (!StoreRecordedFrames(a, at - b * perBuffer, samples + (at - first) * channels, n)) {
            return false;
        }
        at += n;
        covered_ = std::max(covered_, at);
    }
    if (covered_ >= punchEnd() - firstFrame()) {
        covered_ = std::max(covered_, reach);
    }
    return true;
}

// Hands back every logical buffer, oldest first, whose frames inside the recording the input has
// come back past, writing its block when it was the block's last.
OverdubRun::Outcome OverdubRun::retireCovered()
{
    const int64_t perBuffer = geometry_.framesPerBuffer;
    while (logicalQueue_.Count() > (ending_ ? 1 : 0)) {
        const int32_t a = logicalQueue_.Oldest();
        if (!logicalBuffer(a).queued) {
            break;
        }
        const int64_t inside = std::min(perBuffer, framesInsideRecording(a));
        if (covered_ < retired_ * perBuffer + inside) {
            break;
        }
        if (!WriteCompletedBlock(a)) {
            tell(blockWriteFailureText());
            return Outcome::Failed;
        }
        logicalQueue_.Retire();
        ++retired_;
        toStore_ -= ending_ ? 1 : 0;
    }
    return Outcome::Running;
}

// The first time the devices run late the user hears of it at once, and only then: a busy machine
// can make them late at every buffer. How often they were is for the end of the take; the caller
// finds the counts in the engine's LastTake().
void OverdubRun::remarkXruns()
{
    TakeReport &report = aligner_.report();
    if (!ending_) {
        report.underruns = output_.xruns() - underrunBase_;
    }
    report.overruns = input_.device().xruns() - overrunBase_;
    // Clock jumps alone are not told: sound servers jitter that much. They are counted.
    const uint64_t total = report.underruns + report.overruns;
    if (total > 0 && !lateTold_) {
        lateTold_ = true;
        host_.remark("The sound card ran late during this take.");
    }
    e_.setLastTake(report);
}

// Anything a pass would do at once: a buffer to read ahead, an output header to fill, one to
// reclaim, input to store. Only a pass with none of these sleeps until a buffer comes back.
bool OverdubRun::workWaiting()
{
    const OvQueue &logical = logicalQueue_;
    // An input buffer whose clock stamps are still to come waits a short sleep for them.
    const bool inputWaiting = input_.hasReturned() && !clocksPending();
    if (ending_) {
        return canFeedOutput() || outputReturned() || (inputWaiting && toStore_ > 0);
    }
    return !logicalBuffer(logical.NextItem()).filled || canFeedOutput() || outputReturned()
        || (inputWaiting && logical.Count() > 0);
}

bool OverdubRun::outputStalled() const
{
    const int64_t ring = geometry_.framesPerBuffer * int64_t {e_.NoOfBuffers()};
    return stalledFrames_ > ring + static_cast<int64_t>(OutputStallSeconds * e_.SampleRate());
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
    return header.busy && isBackFromDevice(header.header);
}

OverdubRun::Outcome OverdubRun::readAhead()
{
    if (ending_ || logicalBuffer(logicalQueue_.NextItem()).filled) {
        return Outcome::Running;
    }
    const int32_t a = logicalQueue_.NewItem();
    const Outcome loaded = load(a);
    if (loaded != Outcome::Ended) {
        return loaded;
    }
    // The buffer that found the end stays in the queue as its newest entry, never played and
    // never stored; the ones before it still are. The run goes on until they have been.
    ending_ = true;
    toStore_ = logicalQueue_.Count() - 1;
    logicalBuffer(a).queued = true;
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
    if (!PutLogicalBuffer(a, header, e_.playbackEnables(), e_.PlaybackMeters())) {
        return Outcome::Ended;
    }
    heard_.queued(geometry_.framesPerBuffer);
    stampLevels(heard_.levels(), a, e_.PlaybackMeters());
    const bool written
        = streamCallSucceeded(output_.queue(header.header), "waveOutWrite " + std::to_string(o));
    return written ? Outcome::Running : Outcome::Failed;
}

// Every output header already back: each one left waiting is one the output cannot be fed with.
void OverdubRun::reclaimOutput()
{
    while (outputReturned()) {
        const int32_t o = outputQueue_.Oldest();
        waveHeaders_(o).busy = false;
        stalledFrames_ = 0;
        heard_.returned(geometry_.framesPerBuffer);
        outputQueue_.Retire();
    }
}

// The stamps come with the input's, for the take (storeInput).
void OverdubRun::showHeard()
{
    heard_.show(output_.streamTime(), true);
    arriving_.look(input_.held());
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

// The take's first seconds once more, where the clocks over the whole take place them: written
// over the frames where that differs from where they went.
bool OverdubRun::placeAgain()
{
    TakeReport &report = aligner_.report();
    const std::vector<TakeHindsight::Stretch> corrections = hindsight_.corrections(covered_);
    for (const TakeHindsight::Stretch &s : corrections) {
        const int16_t *input = hindsight_.input(static_cast<uint64_t>(s.takeFrame + s.shift));
        if (!rewriteRecordTracks(firstFrame() + s.takeFrame, input, s.frames)) {
            return false;
        }
        report.placedAgain += static_cast<uint64_t>(s.frames);
    }
    // Where the devices ran late, the shift moves with the sound they lost or the silence they
    // played, rightly, and the take is told as late already.
    if (report.underruns + report.overruns == 0) {
        const TakeHindsight::Seams seams = hindsight_.seams(corrections, covered_);
        report.inputRepeated = seams.repeated;
        report.inputSkipped = seams.skipped;
    }
    e_.setLastTake(report);
    // Told at once, as the take is kept as it came: where it is out of step, only the user can
    // say whether to keep it.
    if (const std::string text = inputSeamsText(report); !text.empty()) {
        host_.remark("The sound card's clocks moved during this take: " + text + ".");
    }
    return true;
}

bool OverdubRun::endWell()
{
    e_.runState().over();
    // A take stopped by the user still keeps what came back before the stop.
    const bool stored = WriteStoredBlocks() && placeAgain();
    if (!stored) {
        tell(blockWriteFailureText());
    }
    const bool kept = stored && endBlockWrites();
    closeDataFile();
    // A device that would not close is reported; the input side is released all the same.
    const bool outputClosed = releaseOutput(true);
    const InputRing::Released input = input_.releaseAtEnd();
    if (input == InputRing::Released::UnprepareFailed) {
        return interruptedEnd();
    }
    if (!outputClosed || input == InputRing::Released::CloseFailed) {
        e_.runState().deviceReleased(outputClosed);
        e_.ResetChannelMeters();
        return false;
    }
    return normalEnd(kept);
}

// The take as far as it came back stands; the devices are released as at any end.
bool OverdubRun::endOutputLost()
{
    tell(deviceLostText(activity()) + " Everything recorded before this point is kept.");
    endWell();
    e_.runState().interrupted();
    return false;
}

bool OverdubRun::releasePath()
{
    stopAndClose();
    releaseOutput(false);
    input_.releaseQuietly();
    return interruptedEnd();
}
