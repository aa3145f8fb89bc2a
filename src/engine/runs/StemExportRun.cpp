// ExportTracks: each track chosen, read in passes as the mixdown reads them, into a file of its
// own.

#include "engine/runs/StemExportRun.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/format/OvRawFile.h"
#include "engine/runs/EngineRun.h"
#include "soundfile/SoundFileWriter.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

constexpr int64_t framesPerPass = 40000;

std::string extensionOf(SoundFileType type)
{
    for (const SoundFileTypeSupport &support : soundFileTypeSupport()) {
        if (support.type == type) {
            return support.extension;
        }
    }
    return "wav";
}

} // namespace

std::string stemFileName(const std::string &recordingPath, int track, SoundFileType type)
{
    const std::string stem = std::filesystem::path(recordingPath).stem().string();
    return stem + "-track" + std::to_string(track) + "." + extensionOf(type);
}

// One export from open to close.
class StemExportRun : public EngineRun
{
public:
    StemExportRun(OvWaveMultitrack &engine, const std::string &folder, SoundFileType type,
                  int onlyTrack)
        : EngineRun(engine)
        , folder_(folder)
        , type_(type)
        , onlyTrack_(onlyTrack)
    {
    }

    bool run(std::vector<std::string> &written);

private:
    struct Stem
    {
        int track;
        std::string path;
        std::unique_ptr<SoundFileWriter> writer;
    };

    bool prepare();
    bool openStems();
    void setGeometry();
    void loop();
    bool writePass(int32_t a);
    bool putInPlace(std::vector<std::string> &written);
    void fail(const std::string &what);

    const std::string folder_;
    const SoundFileType type_;
    const int onlyTrack_;
    std::vector<Stem> stems_;
    std::vector<int16_t> column_; // one track's samples of a pass
    bool failed_ = false;
};

bool ExportTracks(OvWaveMultitrack &engine, const std::string &folder, SoundFileType type,
                  int onlyTrack, std::vector<std::string> &written)
{
    StemExportRun run(engine, folder, type, onlyTrack);
    return run.run(written);
}

bool StemExportRun::run(std::vector<std::string> &written)
{
    written.clear();
    if (prepare()) {
        loop();
    }
    closeDataFile();
    const bool kept = !failed_ && putInPlace(written);
    stems_.clear(); // what is not in place is given up
    physicalBlocks_.clear();
    logicalBuffers_.clear();
    e_.PlayDeviceFree = true;
    e_.Stopped = true;
    e_.writePendingHeader();
    return kept;
}

void StemExportRun::fail(const std::string &what)
{
    failed_ = true;
    e_.Interrupted = true;
    tell(what);
}

bool StemExportRun::prepare()
{
    startFlags(false);
    const std::string &recording = e_.RecordingFileName();
    if (e_.FrameSize() < 1 || e_.FrameSize() > MaxTracks || e_.NoOfTracks() != e_.FrameSize()) {
        fail("Cannot export the tracks of " + recording + ": its track layout is damaged.");
        return false;
    }
    if (!openDataFile(OvRawFile::Read, false)) {
        fail("Cannot open the recording " + recording + " for the export: " + dataFileError_);
        return false;
    }
    e_.setCurrentFrame(e_.PositioningOn() ? e_.startPosition() : 1);
    startLogicalQueue(1);
    AllocateLogicalBuffers(2, false);
    setGeometry();
    if (!AllocatePhysicalBlocks(1, geometry_.samplesPerBuffer, geometry_.samplesPerBuffer)) {
        fail("Not enough memory to export the tracks of " + recording + ".");
        return false;
    }
    if (!openStems()) {
        return false;
    }
    startProgress();
    e_.PlayDeviceFree = false;
    return true;
}

bool StemExportRun::openStems()
{
    SoundFileWriteOptions options;
    options.tags = {e_.Title(), e_.Author()};
    options.frames = framesLeftInSpan();
    for (int t = 1; t <= e_.NoOfTracks(); ++t) {
        if (onlyTrack_ != 0 ? t != onlyTrack_ : e_.TrackPlaybackSetting(t) == 0) {
            continue;
        }
        const std::string path
            = (std::filesystem::path(folder_) / stemFileName(e_.RecordingFileName(), t, type_))
                  .string();
        std::string error;
        auto writer = SoundFileWriter::create(path, type_, 1, e_.SampleRate(), options, error);
        if (!writer) {
            fail("Cannot export track " + std::to_string(t) + ": " + error);
            return false;
        }
        stems_.push_back({t, path, std::move(writer)});
    }
    if (stems_.empty()) {
        fail("No track of " + e_.RecordingFileName()
             + " is set to play, so there is nothing to export.");
        return false;
    }
    return true;
}

void StemExportRun::setGeometry()
{
    useGeometry(filePassGeometry(e_.FrameSize(), framesPerPass, 1));
}

void StemExportRun::loop()
{
    while (e_.Playing) {
        const int32_t a = logicalQueue_.NewItem();
        if (!LoadLogicalBuffer(a)) {
            if (!dataFileError_.empty()) {
                fail("Cannot read the recording " + e_.RecordingFileName() + ": " + dataFileError_);
            }
            e_.Playing = false;
            return;
        }
        if (!writePass(a)) {
            return;
        }
        e_.ShowProgress();
        host_.yield(std::chrono::milliseconds(0));
    }
    e_.Interrupted = true;
}

bool StemExportRun::writePass(int32_t a)
{
    const size_t frames = size_t(framesInsideSpan(a));
    const auto frameSize = size_t(e_.FrameSize());
    const int16_t *tracks
        = physicalBlock(logicalBuffer(a).physicalBlock).data.data() + logicalBuffer(a).firstSample;
    column_.resize(frames);
    for (Stem &stem : stems_) {
        const int16_t *from = tracks + (stem.track - 1);
        for (size_t f = 0; f < frames; ++f) {
            column_[f] = from[f * frameSize];
        }
        if (!stem.writer->writeFrames(column_.data(), frames)) {
            std::string error;
            stem.writer->commit(error); // gives up its temporary file and says why
            fail("Cannot export track " + std::to_string(stem.track) + ": " + error);
            return false;
        }
    }
    return true;
}

// Every file is finished before any takes its name, so a failure at the end still leaves none.
bool StemExportRun::putInPlace(std::vector<std::string> &written)
{
    for (Stem &stem : stems_) {
        std::string error;
        if (!stem.writer->finish(error)) {
            fail("Cannot export track " + std::to_string(stem.track) + ": " + error);
            return false;
        }
    }
    for (Stem &stem : stems_) {
        std::string error;
        if (!stem.writer->commit(error)) {
            fail("Cannot export track " + std::to_string(stem.track) + ": " + error);
            return false;
        }
        written.push_back(stem.path);
    }
    return true;
}
