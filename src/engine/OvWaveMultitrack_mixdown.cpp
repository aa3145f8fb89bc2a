// MixWave: the tracks chosen for playback, mixed with their gains, into a raw 16-bit file.

#include "OvWaveMultitrack.h"

#include "OvRawFile.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frames mixed per pass: the pass, not a timer, sets how often the user interface gets a turn.
constexpr int64_t framesPerPass = 40000;

} // namespace

// One mixdown from open to close; the engine's state is the run's state.
class MixdownRun
{
public:
    MixdownRun(OvWaveMultitrack &engine, const std::string &outputName)
        : e_(engine)
        , output_(engine.host_)
        , outputName_(outputName)
    {
    }

    bool run();

private:
    bool prepare();
    bool checkOutput();
    bool openOutput();
    void setGeometry();
    void loop();
    bool writePass(int32_t a);
    void fail(const std::string &what);
    void finish();
    void putOutputInPlace();

    OvWaveMultitrack &e_;
    OvRawFile output_;
    const std::string outputName_;
    // The mix is written under a temporary name beside the output and takes the output's name
    // only once it is complete, so that a failed mixdown leaves no partial output and an
    // existing output stays as it was.
    std::string targetName_; // the file the mix becomes: the output, or where its link points
    std::string temporaryName_; // empty until the temporary file exists
    bool outputFailed_ = false;
};

bool OvWaveMultitrack::MixWave(const std::string &pMixfileName)
{
    MixdownRun run(*this, pMixfileName);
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
    e_.Interrupted = true;
    e_.host_.messageBox(what, MessageButtons::Ok);
}

bool MixdownRun::prepare()
{
    e_.Interrupted = false;
    e_.Stopped = false;
    e_.headerUpdatePending_ = false;
    if (e_.frameSize_ < 1 || e_.frameSize_ > MaxTracks || e_.noOfTracks_ != e_.frameSize_) {
        fail("Cannot mix down the recording " + e_.recordingFileName_
             + ": its track layout is damaged.");
        return false;
    }
    if (!e_.openDataFile(OvRawFile::Read, false)) {
        fail("Cannot open the recording " + e_.recordingFileName_
             + " for the mixdown: " + e_.dataFileError_);
        return false;
    }
    e_.currentFrame_ = e_.positioningOn_ ? e_.startPosition_ : 1;
    e_.startLogicalQueue(1);
    e_.AllocateLogicalBuffers(2, false);
    if (!checkOutput() || !openOutput()) {
        return false;
    }
    setGeometry();
    if (!e_.AllocateMixBuffer()
        || !e_.AllocatePhysicalBlocks(1, e_.geometry_.samplesPerBuffer,
                                      e_.geometry_.samplesPerBuffer)) {
        fail("Not enough memory to mix down to " + outputName_ + ".");
        return false;
    }
    if (e_.oProgress) {
        int64_t max = (e_.dataFile_->LengthOfFile() - e_.waveFileHeaderLength_) / e_.frameSize_ / 2;
        e_.SetProgressMax(max);
        e_.oProgress->setValue(0);
        e_.lastProgressShown_ = 0;
    }
    e_.PlayDeviceFree = false;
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
    if (::stat(e_.recordingFileName_.c_str(), &recording) == 0 && recording.st_dev == target.st_dev
        && recording.st_ino == target.st_ino) {
        fail("Cannot mix down to " + outputName_ + ": it is the recording itself.");
        return false;
    }
    return true;
}

// A new name beside the target, claimed with O_EXCL so that no other file is ever written over.
bool MixdownRun::openOutput()
{
    const std::filesystem::path target(targetName_);
    const std::string stem = (target.parent_path() / ("." + target.filename().string())).string();
    int reason = 0;
    for (int attempt = 0; attempt < 100 && temporaryName_.empty(); ++attempt) {
        const std::string name
            = stem + ".mixing-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        reason = errno;
        if (fd >= 0) {
            ::close(fd);
            temporaryName_ = name;
        } else if (reason != EEXIST) {
            break;
        }
    }
    errno = 0;
    if (!temporaryName_.empty()) {
        output_.Init(OvRawFile::Write, temporaryName_, false);
        if (output_.OpenFile()) {
            return true;
        }
        reason = errno;
    }
    fail("Cannot create the mixdown file " + outputName_ + ": "
         + std::strerror(reason != 0 ? reason : ENOENT));
    return false;
}

void MixdownRun::setGeometry()
{
    BufferGeometry &g = e_.geometry_;
    g.blockSize = 1;
    g.buffersPerBlock = 1;
    g.physicalBlockCount = 1;
    g.framesPerBuffer = framesPerPass;
    g.framesPerBlock = framesPerPass;
    g.samplesPerBuffer = int64_t {e_.frameSize_} * framesPerPass;
    g.bytesPerBuffer = g.samplesPerBuffer * 2;
    g.deviceChannels = e_.playbackMode_ == 2 ? 2 : 1;
    g.deviceBufferBytes = framesPerPass * 2 * g.deviceChannels;
    g.mixBufferSamples = g.deviceBufferBytes / 2;
}

void MixdownRun::loop()
{
    for (;;) {
        if (!e_.Playing) {
            e_.Interrupted = true;
            return;
        }
        const int32_t a = e_.logicalQueue_.NewItem();
        if (!e_.LoadLogicalBuffer(a)) {
            if (!e_.dataFileError_.empty()) {
                fail("Cannot read the recording " + e_.recordingFileName_ + ": "
                     + e_.dataFileError_);
                return;
            }
            e_.Interrupted = false;
            e_.Playing = false;
            return;
        }
        if (!e_.MixLogicalBufferForMixdown(a, e_.playbackSettings())) {
            fail("Cannot mix down the recording " + e_.recordingFileName_ + ".");
            return;
        }
        if (!writePass(a)) {
            return;
        }
        e_.ShowProgress();
        e_.host_.yield(std::chrono::milliseconds(0));
    }
}

// Appends the frames of this pass that lie inside the recording: the output ends at its last
// frame, not at the end of a pass.
bool MixdownRun::writePass(int32_t a)
{
    const int64_t frames = e_.framesInsideRecording(a);
    const auto samples = static_cast<size_t>(frames * e_.geometry_.deviceChannels);
    errno = 0;
    if (output_.WriteFile(std::span<const int16_t>(e_.mixBuffer_.data(), samples))) {
        return true;
    }
    fail("Cannot write the mixdown file " + outputName_ + ": "
         + std::strerror(errno != 0 ? errno : ENOSPC));
    return false;
}

void MixdownRun::finish()
{
    e_.closeDataFile();
    output_.CloseFile();
    // A mixdown the user stopped is a whole, shorter mix; only a failed one is thrown away.
    putOutputInPlace();
    e_.physicalBlocks_.clear();
    e_.logicalBuffers_.clear();
    e_.mixBuffer_.clear();
    e_.PlayDeviceFree = true;
    e_.Stopped = true;
    // A fader moved during the mixdown asked for the header to be written once the run is over.
    if (e_.headerUpdatePending_) {
        e_.UpdateWaveFileHeader();
    }
}

void MixdownRun::putOutputInPlace()
{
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
