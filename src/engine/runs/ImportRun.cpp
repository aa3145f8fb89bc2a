// ImportSound: a sound file read whole, then written into one or two tracks of the recording.

#include "engine/runs/ImportRun.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/TimeText.h"
#include "engine/format/PosixFile.h"
#include "engine/format/RecordingWrite.h"
#include "engine/undo/JournalStep.h"
#include "soundfile/SoundFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <unistd.h>
#include <vector>

namespace {

// Frames read or written per step: the step, not a timer, sets how often the user interface
// gets a turn.
constexpr size_t framesPerStep = 40000;

// A sound at a rate this low is a recording of nothing (8000 Hz telephone sound is the lowest in
// use); brought to a recording's rate, a few kilobytes of it would swell into hours of sound.
constexpr int LowestSourceRateHz = 4000;
// The sound is held whole, in a file beside the recording, before the recording is touched; no
// import lasts longer than this, and none lengthens a recording past it either.
constexpr int64_t LongestSeconds = 24 * 3600;
// The import goes forward through the recording: the journal keeps this much of it at a time,
// with one sync, instead of syncing before every step's write.
constexpr int64_t keptAhead = int64_t {4} << 20;

} // namespace

// One import from the checks to the last frame written.
class ImportRun
{
public:
    ImportRun(OvWaveMultitrack &engine, const SoundImport &import)
        : e_(engine)
        , import_(import)
    {
    }

    bool run();

private:
    bool refuse(const std::string &text);
    bool refuseTooLong();
    bool chooseTracks(int sourceChannels);
    bool withinBounds();
    bool readSound();
    bool openSpool();
    bool spoolFrames(const int16_t *in, size_t frames, int sourceChannels);
    bool writeSound();
    void makeGap(int fd, int64_t first);
    bool writeFrames(int fd, int64_t firstFrame, size_t frames, int64_t soundFrame);
    bool journalBeforeWrite(int fd, int64_t offset, int64_t bytes);
    void closeJournalStep();
    void showProgress(int64_t step);

    OvWaveMultitrack &e_;
    const SoundImport import_;
    std::unique_ptr<SoundFileReader> reader_;
    int tracks_ = 1; // tracks written: 1 or 2
    // The sound at the recording's rate, tracks_ samples a frame, in a file of no name beside
    // the recording: held whole before the recording is touched, in no more memory than a step.
    PosixFile spool_;
    int64_t soundFrames_ = 0;
    std::vector<int16_t> kept_; // one step of the sound on its way to or from the spool
    std::vector<int16_t> block_; // one step of whole frames on its way into the recording
    int64_t expectedFrames_ = 0; // of sound at the recording's rate, as the file's header says
    int64_t longestFrames_ = 0; // LongestSeconds at the recording's rate
    int64_t existingFrames_ = 0; // whole frames in the recording before the import
    int64_t progress_ = 0;
    std::string writeError_;
    int64_t formerLength_ = 0; // of the recording in bytes, before the import
    bool wroteInside_ = false; // over bytes the recording held before
    std::unique_ptr<JournalStep> undoStep_; // begun at the first write, when a journal is kept
};

bool ImportSound(OvWaveMultitrack &engine, const SoundImport &import)
{
    ImportRun run(engine, import);
    engine.runState().started(RunKind::Import); // a header update asked for meanwhile waits
    engine.forgetHeaderUpdate();
    const bool imported = run.run();
    engine.runState().over();
    engine.runState().ended(imported);
    engine.writePendingHeader();
    return imported;
}

bool ImportRun::refuse(const std::string &text)
{
    e_.host().messageBox(text, MessageButtons::Ok);
    return false;
}

bool ImportRun::run()
{
    const std::string &recording = e_.RecordingFileName();
    if (e_.ProtectTab()) {
        return refuse("Cannot import into " + recording
                      + ": the recording is protected. Remove the protection first.");
    }
    if (import_.track < 1 || import_.track > e_.NoOfTracks() || e_.FrameSize() != e_.NoOfTracks()) {
        return refuse("Cannot import into track " + std::to_string(import_.track) + " of "
                      + recording + ": it has " + std::to_string(e_.NoOfTracks()) + " tracks.");
    }
    if (import_.atFrame < 1) {
        return refuse("Cannot import " + import_.soundPath + " before the start of " + recording
                      + ".");
    }
    std::string error;
    reader_ = SoundFileReader::open(import_.soundPath, 0, error);
    if (!reader_) {
        return refuse("Cannot import: " + error);
    }
    if (!chooseTracks(reader_->channels()) || !withinBounds()) {
        return false;
    }
    if (!reader_->convertTo(e_.SampleRate(), error)) {
        return refuse("Cannot import: " + error);
    }
    // Decoding on a thread of its own while this one converts and holds the sound.
    reader_->decodeAhead();
    const bool read = readSound();
    reader_.reset(); // its thread is gone before anything more is said
    return read && writeSound();
}

// Before anything is converted: the sound's rate, its length at the recording's rate and where
// it would end.
bool ImportRun::withinBounds()
{
    const int sourceRate = reader_->fileRateHz();
    if (sourceRate < LowestSourceRateHz) {
        return refuse("Cannot import " + import_.soundPath + ": its rate of "
                      + std::to_string(sourceRate) + " Hz is below "
                      + std::to_string(LowestSourceRateHz)
                      + " Hz, the lowest rate a sound is imported from.");
    }
    longestFrames_ = LongestSeconds * e_.SampleRate();
    // In floating point: a header may claim any number of frames.
    const double expected = double(reader_->fileFrames()) * e_.SampleRate() / sourceRate;
    if (expected > double(longestFrames_)) {
        return refuseTooLong();
    }
    expectedFrames_ = std::max<int64_t>(int64_t(expected), 0);
    const int64_t length = lengthOfNamedFile(e_.RecordingFileName());
    const int64_t existing
        = std::max<int64_t>(length - e_.WaveFileHeaderLength(), 0) / (int64_t {e_.FrameSize()} * 2);
    // Ending past the recording's end and past the longest is ending past the later of them.
    if (import_.atFrame - 1 > std::max(existing, longestFrames_) - expectedFrames_) {
        return refuse("Cannot import " + import_.soundPath + " at "
                      + formatMinsSecs((import_.atFrame - 1) / e_.SampleRate()) + " into "
                      + e_.RecordingFileName() + ": that would make the recording longer than "
                      + std::to_string(LongestSeconds / 3600) + " hours.");
    }
    return true;
}

bool ImportRun::refuseTooLong()
{
    return refuse("Cannot import " + import_.soundPath + ": at " + std::to_string(e_.SampleRate())
                  + " Hz it lasts longer than " + std::to_string(LongestSeconds / 3600)
                  + " hours, the longest an import may be.");
}

bool ImportRun::chooseTracks(int sourceChannels)
{
    if (sourceChannels == 1 || import_.mixToMono) {
        tracks_ = 1;
        return true;
    }
    const std::string what = "Cannot import " + import_.soundPath + " into track "
        + std::to_string(import_.track) + ": it has " + std::to_string(sourceChannels)
        + " channels";
    if (sourceChannels > 2) {
        return refuse(what
                      + "; only a mono or stereo sound goes into tracks as it is. Mix it to "
                        "mono to import it into one track.");
    }
    if (import_.track + 1 > e_.NoOfTracks()) {
        return refuse(what + " and track " + std::to_string(import_.track)
                      + " is the last track. Mix it to mono, or import it into an earlier "
                        "track.");
    }
    tracks_ = 2;
    return true;
}

bool ImportRun::readSound()
{
    const int channels = reader_->channels();
    if (e_.oProgress) {
        int64_t steps = std::max<int64_t>(2 * expectedFrames_, 1);
        e_.SetProgressMax(steps);
    }
    if (!openSpool()) {
        return false;
    }
    std::vector<int16_t> block(framesPerStep * size_t(channels));
    size_t got = 0;
    while ((got = reader_->readFrames(block.data(), framesPerStep)) > 0) {
        // A header may understate the length; what is held stays bounded all the same.
        if (soundFrames_ + int64_t(got) > longestFrames_) {
            reader_.reset();
            return refuseTooLong();
        }
        if (!spoolFrames(block.data(), got, channels)) {
            const int reason = errno;
            reader_.reset();
            return refuse("Cannot import " + import_.soundPath
                          + ": there is no room to hold the sound before it is written ("
                          + std::strerror(reason) + "). Nothing was written.");
        }
        showProgress(int64_t(got));
    }
    if (!reader_->error().empty()) {
        std::string reason = reader_->error();
        while (!reason.empty() && reason.back() == '.') {
            reason.pop_back(); // libsndfile ends some of its reasons with a full stop
        }
        return refuse("Cannot import: " + reason + ". Nothing was written.");
    }
    if (soundFrames_ == 0) {
        return refuse("Cannot import " + import_.soundPath + ": it holds no sound.");
    }
    return true;
}

bool ImportRun::openSpool()
{
    spool_ = PosixFile::createUnnamedBeside(e_.RecordingFileName());
    if (spool_.isOpen()) {
        return true;
    }
    return refuse("Cannot import " + import_.soundPath
                  + ": no file can be made to hold the sound before it is written ("
                  + std::strerror(errno) + ").");
}

// A source of several channels mixed to mono is their average, rounded to the nearest step.
bool ImportRun::spoolFrames(const int16_t *in, size_t frames, int sourceChannels)
{
    kept_.resize(frames * size_t(tracks_));
    if (tracks_ == sourceChannels) {
        std::copy_n(in, kept_.size(), kept_.begin());
    } else {
        for (size_t f = 0; f < frames; ++f) {
            int32_t sum = 0;
            for (int c = 0; c < sourceChannels; ++c) {
                sum += in[f * size_t(sourceChannels) + size_t(c)];
            }
            const double mean = double(sum) / sourceChannels;
            kept_[f] = int16_t(mean < 0 ? mean - 0.5 : mean + 0.5);
        }
    }
    const auto bytes = std::as_bytes(std::span(kept_));
    errno = 0;
    if (!writeExactlyAt(spool_.fd(),
                        {reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()},
                        soundFrames_ * tracks_ * 2)) {
        errno = errno != 0 ? errno : EIO;
        return false;
    }
    soundFrames_ += int64_t(frames);
    return true;
}

bool ImportRun::writeSound()
{
    const std::string &recording = e_.RecordingFileName();
    PosixFile file = PosixFile::openForReadWrite(recording);
    const int64_t header = e_.WaveFileHeaderLength();
    const int64_t length = file.isOpen() ? lengthOfOpenFile(file.fd()) : -1;
    if (length < 0) {
        return refuse("Cannot import into " + recording + ": " + std::strerror(errno));
    }
    formerLength_ = length;
    // A recording without sound may end before its samples would begin.
    existingFrames_ = std::max<int64_t>(length - header, 0) / (int64_t {e_.FrameSize()} * 2);
    const int64_t soundFrames = soundFrames_;
    const int64_t first = import_.atFrame - 1; // zero-based from here on
    if (first > existingFrames_) {
        makeGap(file.fd(), first);
    }
    for (int64_t s = 0; writeError_.empty() && s < soundFrames; s += int64_t(framesPerStep)) {
        const auto frames = size_t(std::min<int64_t>(framesPerStep, soundFrames - s));
        if (writeFrames(file.fd(), first + s, frames, s)) {
            showProgress(int64_t(frames));
        }
    }
    if (!writeError_.empty()) {
        // Frames half added at the end would be a torn recording; the old end is a whole one.
        if (::ftruncate(file.fd(), length) != 0) {
            writeError_ += "; the recording could not be cut back to its old length";
        }
    }
    // The step closes on the file as it stands, through the descriptor it was begun on.
    closeJournalStep();
    if (writeError_.empty() && !file.close()) {
        writeError_ = std::strerror(errno);
    }
    if (!writeError_.empty()) {
        return refuse("Cannot write the import into " + recording + ": " + writeError_
                      + ". The other tracks are as they were.");
    }
    return true;
}

// Frames between the old end and a start past it are silence on every track. The first is
// written, over any piece of a frame the file ends in, and begins the undo step while the
// recording still has its old length; the rest is a hole where the file system has them, which
// costs no disk and reads as silence.
void ImportRun::makeGap(int fd, int64_t first)
{
    if (!writeFrames(fd, existingFrames_, 1, -1) || first == existingFrames_ + 1) {
        return;
    }
    const int64_t end = e_.WaveFileHeaderLength() + first * int64_t {e_.FrameSize()} * 2;
    if (::ftruncate(fd, end) != 0) {
        writeError_ = std::strerror(errno);
    }
}

// The imported tracks of the frames inside the recording are kept in the undo journal, on disk,
// before they are overwritten; frames past its end go at undo by cutting the file back.
bool ImportRun::journalBeforeWrite(int fd, int64_t offset, int64_t bytes)
{
    uint32_t tracks = 0;
    for (int c = 0; c < tracks_; ++c) {
        tracks |= 1U << (import_.track - 1 + c);
    }
    const StepStart start {e_.RecordingFileName(), fd, StepKind::Import,
                           static_cast<uint8_t>(tracks), keptAhead};
    return keepBeforeWrite(undoStep_, e_.UndoBudget(), start, offset, bytes,
                           static_cast<uint32_t>(e_.FrameSize() * 2), tracks, writeError_);
}

void ImportRun::closeJournalStep()
{
    if (undoStep_ && !writeError_.empty() && !wroteInside_) {
        undoStep_->discard(); // the recording is as it was
        undoStep_.reset();
    }
    if (!undoStep_ || undoStep_->finish(e_.UndoBudget())) {
        return;
    }
    e_.host().messageBox("The undo step of this import could not be closed: " + undoStep_->error()
                             + ". It is closed when the recording is next opened.",
                         MessageButtons::Ok);
}

// Writes `frames` whole frames from zero-based frame `firstFrame`: the recording's own samples
// where it has them (silence past its end), with the imported tracks taken from the sound from
// frame `soundFrame` on (none when it is negative).
bool ImportRun::writeFrames(int fd, int64_t firstFrame, size_t frames, int64_t soundFrame)
{
    const auto frameSize = size_t(e_.FrameSize());
    const int64_t offset = e_.WaveFileHeaderLength() + firstFrame * int64_t(frameSize) * 2;
    block_.assign(frames * frameSize, 0);
    const auto inside
        = size_t(std::clamp<int64_t>(existingFrames_ - firstFrame, 0, int64_t(frames)));
    // A sound that fills every track of the frames needs none of the recording's samples, and
    // is the block as it was held.
    const bool everyTrack = soundFrame >= 0 && size_t(tracks_) == frameSize;
    errno = 0;
    if (inside > 0 && !everyTrack
        && !readExactlyAt(fd, {reinterpret_cast<uint8_t *>(block_.data()), inside * frameSize * 2},
                          offset)) {
        writeError_ = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (soundFrame >= 0) {
        std::vector<int16_t> &held = everyTrack ? block_ : kept_;
        held.resize(frames * size_t(tracks_));
        errno = 0;
        if (!readExactlyAt(spool_.fd(), {reinterpret_cast<uint8_t *>(held.data()), held.size() * 2},
                           soundFrame * tracks_ * 2)) {
            writeError_ = "the sound held for the import cannot be read back: "
                + std::string(std::strerror(errno != 0 ? errno : EIO));
            return false;
        }
        for (size_t f = 0; !everyTrack && f < frames; ++f) {
            for (int c = 0; c < tracks_; ++c) {
                block_[f * frameSize + size_t(import_.track - 1 + c)]
                    = kept_[f * size_t(tracks_) + size_t(c)];
            }
        }
    }
    if (!journalBeforeWrite(fd, offset, int64_t(block_.size()) * 2)) {
        return false;
    }
    // Even a write that fails may have changed some of what it covers.
    wroteInside_ = wroteInside_ || offset < formerLength_;
    if (!overwriteRecordingBytes(fd, offset, block_, writeError_)) {
        return false;
    }
    e_.host().yield(std::chrono::milliseconds(0));
    return true;
}

void ImportRun::showProgress(int64_t step)
{
    progress_ += step;
    if (e_.oProgress) {
        e_.oProgress->setValue(std::min(progress_, e_.oProgress->max()));
    }
    e_.host().yield(std::chrono::milliseconds(0));
}
