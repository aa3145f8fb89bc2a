// MixWave: the tracks chosen for playback, mixed with their gains, into a raw 16-bit file.

#include "OvWaveMultitrack.h"

#include "OvRawFile.h"

#include <cstring>
#include <span>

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
    void setGeometry();
    void loop();
    bool writePass(int32_t a);
    void fail(const std::string &what);
    void finish();

    OvWaveMultitrack &e_;
    OvRawFile output_;
    const std::string outputName_;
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
    output_.Init(OvRawFile::Write, outputName_, false);
    errno = 0;
    if (!output_.OpenFile()) {
        fail("Cannot create the mixdown file " + outputName_ + ": "
             + std::strerror(errno != 0 ? errno : ENOENT));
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
    e_.physicalBlocks_.clear();
    e_.logicalBuffers_.clear();
    e_.mixBuffer_.clear();
    e_.PlayDeviceFree = true;
    e_.Stopped = true;
}
