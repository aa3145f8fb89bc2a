// MixWave: the tracks chosen for playback, mixed with their gains, into a raw 16-bit file or,
// when the name asks for one by its extension, a sound file.

#include "engine/OvWaveMultitrack.h"

#include "engine/format/OvRawFile.h"
#include "engine/runs/EngineRun.h"
#include "soundfile/PartFile.h"
#include "soundfile/SoundFileWriter.h"

#include <cstring>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frames mixed per pass: the pass, not a timer, sets how often the user interface gets a turn.
constexpr int64_t framesPerPass = 40000;

} // namespace

// One mixdown from open to close.
class MixdownRun : public EngineRun
{
public:
    MixdownRun(OvWaveMultitrack &engine, const std::string &outputName, bool wav24Bit)
        : EngineRun(engine)
        , output_(engine.host())
        , outputName_(outputName)
        , soundFileType_(soundFileTypeFor(outputName))
        , wav24Bit_(wav24Bit)
    {
    }

    bool run();

private:
    bool prepare();
    bool checkOutput();
    bool openOutput();
    bool openSoundFile();
    void setGeometry();
    void loop();
    bool writePass(int32_t a);
    void fail(const std::string &what);
    void failInSoundFile(const std::string &reason);
    void finish();
    void putOutputInPlace();
    void putSoundFileInPlace();

    OvRawFile output_;
    const std::string outputName_;
    // Any other name gets the raw samples it always got, so scripts that rely on it keep working.
    const std::optional<SoundFileType> soundFileType_;
    const bool wav24Bit_;
    std::unique_ptr<SoundFileWriter> soundFile_; // keeps its own temporary file until commit
    // The mix is written under a temporary name beside the output and takes the output's name
    // only once it is complete, so that a failed mixdown leaves no partial output and an
    // existing output stays as it was.
    std::string targetName_; // the file the mix becomes: the output, or where its link points
    std::string temporaryName_; // empty until the temporary file exists
    bool outputFailed_ = false;
};

bool OvWaveMultitrack::MixWave(const std::string &pMixfileName, bool wav24Bit)
{
    MixdownRun run(*this, pMixfileName, wav24Bit);
    return run.run();
}

bool MixdownRun::run()
{
    if (prepare()) {
        loop();
    }
    finish();
    return !outputFailed_;
}

// Stops the run for good with a message that names the output file; the caller sees Interrupted
// and does not take the output for complete.
void MixdownRun::fail(const std::string &what)
{
    outputFailed_ = true;
    e_.runState().interrupted();
    tell(what);
}

// The sound file library's reasons name the file already.
void MixdownRun::failInSoundFile(const std::string &reason)
{
    fail("Cannot mix down " + e_.RecordingFileName() + ": " + reason + ".");
}

bool MixdownRun::prepare()
{
    // No sound device is opened: the record device stays as it is.
    startFlags(RunKind::Mixdown);
    if (e_.FrameSize() < 1 || e_.FrameSize() > MaxTracks || e_.NoOfTracks() != e_.FrameSize()) {
        fail("Cannot mix down the recording " + e_.RecordingFileName()
             + ": its track layout is damaged.");
        return false;
    }
    if (!openDataFile(OvRawFile::Read, false)) {
        fail("Cannot open the recording " + e_.RecordingFileName()
             + " for the mixdown: " + dataFileError_);
        return false;
    }
    e_.setCurrentFrame(e_.PositioningOn() ? e_.startPosition() : 1);
    startLogicalQueue(1);
    AllocateLogicalBuffers(2, false);
    setGeometry();
    if (!checkOutput() || !(soundFileType_ ? openSoundFile() : openOutput())) {
        return false;
    }
    if (!AllocateMixBuffer()
        || !AllocatePhysicalBlocks(1, geometry_.samplesPerBuffer, geometry_.samplesPerBuffer)) {
        fail("Not enough memory to mix down to " + outputName_ + ".");
        return false;
    }
    startProgress();
    e_.runState().deviceTaken();
    return true;
}

// Only a regular file can take the mix: opening a FIFO for writing waits for a reader that never
// comes, and a device or folder cannot be replaced by a file. A link is followed, so that the
// file it points at receives the mix and the link stays.
bool MixdownRun::checkOutput()
{
    namespace fs = std::filesystem;
    std::error_code error;
    targetName_ = fs::is_symlink(outputName_, error)
        ? fs::weakly_canonical(outputName_, error).string()
        : outputName_;
    if (error) {
        targetName_ = outputName_;
    }
    struct stat target
    {
    };
    if (::stat(targetName_.c_str(), &target) != 0) {
        return true; // a new file
    }
    if (!S_ISREG(target.st_mode)) {
        fail("Cannot mix down to " + outputName_ + ": it is not a regular file.");
        return false;
    }
    struct stat recording
    {
    };
    if (::stat(e_.RecordingFileName().c_str(), &recording) == 0 && recording.st_dev == target.st_dev
        && recording.st_ino == target.st_ino) {
        fail("Cannot mix down to " + outputName_ + ": it is the recording itself.");
        return false;
    }
    return true;
}

// A new name beside the target, claimed with O_EXCL so that no other file is ever written over.
bool MixdownRun::openOutput()
{
    std::string error;
    const int fd = createPartFile(targetName_, temporaryName_, error);
    if (fd < 0) {
        fail("Cannot create the mixdown file " + outputName_ + ": " + error);
        return false;
    }
    ::close(fd);
    output_.Init(OvRawFile::Write, temporaryName_, false);
    errno = 0;
    if (output_.OpenFile()) {
        return true;
    }
    fail("Cannot create the mixdown file " + outputName_ + ": "
         + std::strerror(errno != 0 ? errno : ENOENT));
    return false;
}

bool MixdownRun::openSoundFile()
{
    SoundFileWriteOptions options;
    options.wav24Bit = wav24Bit_;
    options.tags = {e_.Title(), e_.Author()};
    options.frames = framesLeftInSpan();
    std::string error;
    soundFile_ = SoundFileWriter::create(targetName_, *soundFileType_, geometry_.deviceChannels,
                                         e_.SampleRate(), options, error);
    if (!soundFile_) {
        failInSoundFile(error);
        return false;
    }
    return true;
}

void MixdownRun::setGeometry()
{
    useGeometry(
        filePassGeometry(e_.FrameSize(), framesPerPass, deviceChannelsForMode(e_.PlaybackMode())));
}

void MixdownRun::loop()
{
    for (;;) {
        if (!e_.Playing()) {
            // A mixdown the user stopped is a whole, shorter mix, told as stopped.
            e_.runState().interrupted();
            return;
        }
        const int32_t a = logicalQueue_.NewItem();
        if (!LoadLogicalBuffer(a)) {
            if (!dataFileError_.empty()) {
                fail("Cannot read the recording " + e_.RecordingFileName() + ": " + dataFileError_);
                return;
            }
            e_.runState().reachedEnd();
            return;
        }
        if (!MixLogicalBufferForMixdown(a, e_.playbackSettings())) {
            fail("Cannot mix down the recording " + e_.RecordingFileName() + ".");
            return;
        }
        if (!writePass(a)) {
            return;
        }
        e_.ShowProgress();
        host_.yield(std::chrono::milliseconds(0));
    }
}

// Appends the frames of this pass that lie inside the span: the output ends at the recording's
// last frame or at the stop position, not at the end of a pass.
bool MixdownRun::writePass(int32_t a)
{
    const int64_t frames = framesInsideSpan(a);
    const auto samples = static_cast<size_t>(frames * geometry_.deviceChannels);
    if (soundFile_) {
        if (soundFile_->writeFrames(mixBuffer_.data(), size_t(frames))) {
            return true;
        }
        std::string error;
        soundFile_->commit(error); // gives up the temporary file and says why
        failInSoundFile(error);
        return false;
    }
    errno = 0;
    if (output_.WriteFile(std::span<const int16_t>(mixBuffer_.data(), samples))) {
        return true;
    }
    fail("Cannot write the mixdown file " + outputName_ + ": "
         + std::strerror(errno != 0 ? errno : ENOSPC));
    return false;
}

void MixdownRun::finish()
{
    closeDataFile();
    output_.CloseFile();
    // A mixdown the user stopped is a whole, shorter mix; only a failed one is thrown away.
    putOutputInPlace();
    physicalBlocks_.clear();
    logicalBuffers_.clear();
    mixBuffer_.clear();
    e_.runState().deviceReleased();
    e_.runState().over();
    // A fader moved during the mixdown asked for the header to be written once the run is over.
    e_.writePendingHeader();
}

void MixdownRun::putSoundFileInPlace()
{
    if (!outputFailed_) {
        std::string error;
        if (!soundFile_->commit(error)) {
            failInSoundFile(error);
        }
    }
    soundFile_.reset();
}

void MixdownRun::putOutputInPlace()
{
    if (soundFile_) {
        putSoundFileInPlace();
        return;
    }
    if (temporaryName_.empty()) {
        return;
    }
    if (!outputFailed_ && ::rename(temporaryName_.c_str(), targetName_.c_str()) != 0) {
        fail("Cannot put the mixdown file " + outputName_ + " in place: " + std::strerror(errno));
    }
    if (outputFailed_) {
        ::unlink(temporaryName_.c_str());
    }
}
