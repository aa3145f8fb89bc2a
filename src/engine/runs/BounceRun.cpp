// BounceTracks: tracks mixed as the mixdown mixes them, written into tracks of the same recording,
// pass by pass, with what each pass overwrites held until the whole bounce stands.

#include "engine/runs/BounceRun.h"

#include "engine/BufferGeometry.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/format/PosixFile.h"
#include "engine/format/RecordingWrite.h"
#include "engine/runs/MixdownMix.h"
#include "engine/undo/JournalStep.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Frames mixed per pass, as in the mixdown: the pass, not a timer, sets how often the user
// interface gets a turn.
constexpr int64_t framesPerPass = 40000;
// The bounce goes forward through the recording: the journal keeps this much of it at a time,
// with one sync, instead of syncing before every pass's write.
constexpr int64_t keptAhead = int64_t {4} << 20;

bool hasTrack(uint8_t tracks, int track)
{
    return track >= 1 && track <= MaxTracks && (tracks >> (track - 1) & 1) != 0;
}

std::string errnoText(int fallback)
{
    return std::strerror(errno != 0 ? errno : fallback);
}

std::span<uint8_t> bytesOf(std::vector<int16_t> &samples)
{
    return {reinterpret_cast<uint8_t *>(samples.data()), samples.size() * sizeof(int16_t)};
}

} // namespace

uint8_t TrackBounce::targets() const
{
    uint8_t tracks = 0;
    for (const int target : {firstTarget, secondTarget}) {
        if (target >= 1 && target <= MaxTracks) {
            tracks |= uint8_t(1U << (target - 1));
        }
    }
    return tracks;
}

uint8_t TrackBounce::changedTracks() const
{
    return targets() | (clearSources ? sources : 0);
}

std::string protectedBounceText(const OvWaveMultitrack &engine)
{
    return "Cannot bounce into " + engine.RecordingFileName()
        + ": the recording is protected. Remove the protection first.";
}

std::string trackListText(uint8_t tracks)
{
    std::vector<std::string> numbers;
    for (int t = 1; t <= MaxTracks; ++t) {
        if (hasTrack(tracks, t)) {
            numbers.push_back(std::to_string(t));
        }
    }
    if (numbers.empty()) {
        return "no track";
    }
    std::string text = numbers.size() == 1 ? "track " : "tracks ";
    for (size_t i = 0; i < numbers.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + numbers[i];
    }
    return text;
}

// One bounce from the checks to the last pass written, or to what it held written back.
class BounceRun
{
public:
    BounceRun(OvWaveMultitrack &engine, const TrackBounce &bounce)
        : e_(engine)
        , bounce_(bounce)
    {
    }

    bool run();

private:
    bool refuse(const std::string &text);
    bool acceptable();
    bool open();
    bool openHolding();
    bool bouncePass(int64_t first, int64_t frames);
    bool hold(int64_t first, int64_t frames);
    void putInTargets(int64_t frames);
    bool journalBeforeWrite(int64_t offset, int64_t bytes);
    std::string putBack();
    std::pair<size_t, size_t> restoreHeld(size_t frames);
    void dropStep();
    void closeStep();
    void fail();

    OvWaveMultitrack &e_;
    const TrackBounce bounce_;
    PosixFile file_; // the recording
    // What the passes overwrote, the changed tracks' samples frame by frame, in a file of no
    // name beside the recording: the bounce's way back whether or not a journal is kept.
    PosixFile holding_;
    std::vector<int> changed_; // zero-based lanes of the tracks the bounce writes
    std::array<int32_t, OvWaveMultitrack::MaxTrackEntries> enables_ {};
    int64_t frames_ = 0; // whole frames in the recording
    int64_t heldFrames_ = 0; // frames from the first whose changed samples are held
    std::vector<int16_t> block_; // one pass of frames, every track
    std::vector<int16_t> mix_;
    std::vector<int16_t> kept_; // one pass of the changed tracks' samples
    std::unique_ptr<JournalStep> step_; // begun at the first write, when a journal is kept
    std::string error_;
};

bool BounceTracks(OvWaveMultitrack &engine, const TrackBounce &bounce)
{
    BounceRun run(engine, bounce);
    // The gains of the volumes and pans as they are now, as every mixdown gets them.
    engine.Setup();
    engine.runState().started(RunKind::Mixdown); // a header update asked for meanwhile waits
    engine.forgetHeaderUpdate();
    const bool bounced = run.run();
    const bool stopped = bounced && !engine.Playing();
    engine.runState().over();
    engine.runState().ended(bounced && !stopped);
    engine.writePendingHeader();
    return bounced;
}

bool BounceRun::refuse(const std::string &text)
{
    e_.host().messageBox(text, MessageButtons::Ok);
    return false;
}

bool BounceRun::acceptable()
{
    const std::string &recording = e_.RecordingFileName();
    if (e_.ProtectTab()) {
        return refuse(protectedBounceText(e_));
    }
    const int tracks = e_.NoOfTracks();
    if (tracks < 1 || tracks > MaxTracks || e_.FrameSize() != tracks) {
        return refuse("Cannot bounce in " + recording + ": its track layout is damaged.");
    }
    if (bounce_.sources == 0) {
        return refuse("Cannot bounce: no track is chosen to be mixed.");
    }
    const uint8_t all = uint8_t((1U << tracks) - 1);
    const bool targetsExist = bounce_.firstTarget >= 1 && bounce_.firstTarget <= tracks
        && bounce_.secondTarget >= 0 && bounce_.secondTarget <= tracks;
    if ((bounce_.sources & ~all) != 0 || !targetsExist) {
        return refuse("Cannot bounce in " + recording + ": it has " + std::to_string(tracks)
                      + " tracks.");
    }
    if (bounce_.firstTarget == bounce_.secondTarget) {
        return refuse("Cannot bounce a stereo mix into track " + std::to_string(bounce_.firstTarget)
                      + " twice: choose two different tracks, or one for a mono mix.");
    }
    for (int t = 1; t <= tracks; ++t) {
        enables_[size_t(t - 1)] = hasTrack(bounce_.sources, t) ? -1 : 0;
        if (hasTrack(bounce_.changedTracks(), t)) {
            changed_.push_back(t - 1);
        }
    }
    return true;
}

bool BounceRun::run()
{
    if (!acceptable() || !open()) {
        return false;
    }
    e_.startProgress(frames_);
    for (int64_t first = 0; first < frames_; first += framesPerPass) {
        if (!e_.Playing()) {
            // A bounce the user stopped is no bounce at all: everything goes back.
            error_ = putBack();
            if (!error_.empty()) {
                closeStep();
                return refuse("The stopped bounce could not be taken back (" + error_
                              + "): undo it to get the tracks back.");
            }
            dropStep();
            return true;
        }
        if (!bouncePass(first, std::min(framesPerPass, frames_ - first))) {
            fail();
            return false;
        }
        e_.ShowProgress(std::min(first + framesPerPass, frames_));
        e_.host().yield(std::chrono::milliseconds(0));
    }
    closeStep();
    return true;
}

bool BounceRun::open()
{
    const std::string &recording = e_.RecordingFileName();
    file_ = PosixFile::openForReadWrite(recording);
    const int64_t length = file_.isOpen() ? lengthOfOpenFile(file_.fd()) : -1;
    if (length < 0) {
        return refuse("Cannot bounce in " + recording + ": " + errnoText(ENOENT) + ".");
    }
    frames_
        = std::max<int64_t>(length - e_.WaveFileHeaderLength(), 0) / (int64_t {e_.FrameSize()} * 2);
    if (frames_ == 0) {
        return refuse("Cannot bounce in " + recording + ": it holds no sound yet.");
    }
    return openHolding();
}

bool BounceRun::openHolding()
{
    holding_ = PosixFile::createUnnamedBeside(e_.RecordingFileName());
    if (holding_.isOpen()) {
        return true;
    }
    return refuse("Cannot bounce in " + e_.RecordingFileName()
                  + ": no file can be made to hold what the bounce overwrites (" + errnoText(EIO)
                  + ").");
}

// Frames from zero-based frame `first`: read, mixed, their changed samples held, then written.
bool BounceRun::bouncePass(int64_t first, int64_t frames)
{
    const auto frameSize = size_t(e_.FrameSize());
    const int64_t offset = e_.WaveFileHeaderLength() + first * int64_t(frameSize) * 2;
    block_.resize(size_t(frames) * frameSize);
    errno = 0;
    if (!readExactlyAt(file_.fd(), bytesOf(block_), offset)) {
        error_ = "the recording cannot be read (" + errnoText(EIO) + ")";
        return false;
    }
    mix_.resize(size_t(frames) * (bounce_.stereo() ? 2 : 1));
    if (!mixForMixdown(e_, mix_.data(), block_.data(), int32_t(mix_.size()), enables_.data(),
                       bounce_.stereo())) {
        error_ = "the tracks cannot be mixed";
        return false;
    }
    if (!hold(first, frames) || !journalBeforeWrite(offset, int64_t(block_.size()) * 2)) {
        return false;
    }
    putInTargets(frames);
    return overwriteRecordingBytes(file_.fd(), offset, block_, error_);
}

bool BounceRun::hold(int64_t first, int64_t frames)
{
    const size_t lanes = changed_.size();
    const auto frameSize = size_t(e_.FrameSize());
    kept_.resize(size_t(frames) * lanes);
    for (size_t f = 0; f < size_t(frames); ++f) {
        for (size_t l = 0; l < lanes; ++l) {
            kept_[f * lanes + l] = block_[f * frameSize + size_t(changed_[l])];
        }
    }
    errno = 0;
    if (!writeExactlyAt(holding_.fd(), bytesOf(kept_), first * int64_t(lanes) * 2)) {
        error_ = "there is no room to hold what it overwrites (" + errnoText(ENOSPC) + ")";
        return false;
    }
    // Held before it is written: a write that fails halfway is put back too.
    heldFrames_ = first + frames;
    return true;
}

void BounceRun::putInTargets(int64_t frames)
{
    const auto frameSize = size_t(e_.FrameSize());
    const size_t channels = bounce_.stereo() ? 2 : 1;
    for (size_t f = 0; f < size_t(frames); ++f) {
        int16_t *frame = block_.data() + f * frameSize;
        if (bounce_.clearSources) {
            for (int t = 1; t <= int(frameSize); ++t) {
                if (hasTrack(bounce_.sources, t)) {
                    frame[t - 1] = 0;
                }
            }
        }
        frame[bounce_.firstTarget - 1] = mix_[f * channels];
        if (bounce_.stereo()) {
            frame[bounce_.secondTarget - 1] = mix_[f * channels + 1];
        }
    }
}

// The changed tracks of each pass go into the undo journal, on disk, before they are written.
bool BounceRun::journalBeforeWrite(int64_t offset, int64_t bytes)
{
    const uint8_t tracks = bounce_.changedTracks();
    const StepStart start {e_.RecordingFileName(), file_.fd(), StepKind::Bounce, tracks, keptAhead};
    return keepBeforeWrite(step_, e_.UndoBudget(), start, offset, bytes,
                           static_cast<uint32_t>(e_.FrameSize() * 2), tracks, error_);
}

// Writes back the held samples of every pass that was, or may have been, written: only the
// samples that differ from them, so that a pass whose write failed partway gets back just what it
// wrote. The reason it could not, or nothing.
std::string BounceRun::putBack()
{
    const auto frameSize = size_t(e_.FrameSize());
    for (int64_t first = 0; first < heldFrames_; first += framesPerPass) {
        const int64_t frames = std::min(framesPerPass, heldFrames_ - first);
        const int64_t offset = e_.WaveFileHeaderLength() + first * int64_t(frameSize) * 2;
        block_.resize(size_t(frames) * frameSize);
        kept_.resize(size_t(frames) * changed_.size());
        errno = 0;
        if (!readExactlyAt(holding_.fd(), bytesOf(kept_), first * int64_t(changed_.size()) * 2)
            || !readExactlyAt(file_.fd(), bytesOf(block_), offset)) {
            return errnoText(EIO);
        }
        const auto [from, to] = restoreHeld(size_t(frames));
        std::string error;
        if (from < to
            && !overwriteRecordingBytes(file_.fd(), offset + int64_t(from) * 2,
                                        std::span<const int16_t>(block_).subspan(from, to - from),
                                        error)) {
            return error;
        }
    }
    return {};
}

// Puts the held samples of a pass back into block_; the samples [from, to) of it that changed.
std::pair<size_t, size_t> BounceRun::restoreHeld(size_t frames)
{
    const auto frameSize = size_t(e_.FrameSize());
    const size_t lanes = changed_.size();
    size_t from = block_.size();
    size_t to = 0;
    for (size_t f = 0; f < frames; ++f) {
        for (size_t l = 0; l < lanes; ++l) {
            const size_t at = f * frameSize + size_t(changed_[l]);
            if (block_[at] != kept_[f * lanes + l]) {
                block_[at] = kept_[f * lanes + l];
                from = std::min(from, at);
                to = std::max(to, at + 1);
            }
        }
    }
    return {from, to};
}

// A bounce taken back leaves no step in the journal: the recording holds again what the step
// would give back.
void BounceRun::dropStep()
{
    if (step_) {
        step_->discard();
        step_.reset();
    }
}

void BounceRun::closeStep()
{
    if (!step_ || step_->finish(e_.UndoBudget())) {
        return;
    }
    e_.host().messageBox("The undo step of this bounce could not be closed: " + step_->error()
                             + ". It is closed when the recording is next opened.",
                         MessageButtons::Ok);
}

void BounceRun::fail()
{
    std::string text = "Cannot bounce " + trackListText(bounce_.sources) + " of "
        + e_.RecordingFileName() + " into " + trackListText(bounce_.targets()) + ": " + error_;
    const std::string back = putBack();
    if (back.empty()) {
        dropStep();
        text += ". The recording is as it was.";
    } else {
        closeStep();
        text += ". What it had written could not be taken back (" + back
            + "): undo the bounce to get the tracks back.";
    }
    refuse(text);
}
