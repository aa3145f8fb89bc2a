// ExportTracks: each track chosen, read in passes as the mixdown reads them, into a file of its
// own.

#include "engine/runs/StemExportRun.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/format/OvRawFile.h"
#include "engine/runs/EngineRun.h"
#include "engine/runs/StemPool.h"
#include "samplelib/SampleLib.h"
#include "soundfile/SoundFileWriter.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// Frames asked for in each pass: at 44100 Hz, 40000 frames are about 0.9 seconds of sound.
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
    // stem() drops the folder and the last extension only: "/rec/take.1.ovw" with track 3 as WAV
    // becomes "take.1-track3.wav".
    const std::string stem = std::filesystem::path(recordingPath).stem().string();
    return stem + "-track" + std::to_string(track) + "." + extensionOf(type);
}

// One export from open to close.
class StemExportRun : public EngineRun
{
public:
    StemExportRun(OvWaveMultitrack &engine, const std::string &folder, SoundFileType type,
                  int onlyTrack, int workers)
        : EngineRun(engine)
        , folder_(folder)
        , type_(type)
        , onlyTrack_(onlyTrack)
        , workers_(workers)
    {
    }

    bool run(std::vector<std::string> &written);

private:
    // A stem's index in stems_ is also its writer's index in the pool and its column's index in a
    // pass, so stems_ must not be reordered or resized while the pool lives.
    struct Stem
    {
        int track;
        std::string path;
        std::unique_ptr<SoundFileWriter> writer;
    };

    bool prepare();
    bool openStems();
    void setGeometry();
    void loop(StemPool &pool);
    StemPool::Columns *freePass(StemPool &pool);
    void handOver(int32_t a, StemPool::Columns &columns, StemPool &pool);
    bool putInPlace(std::vector<std::string> &written);
    void fail(const std::string &what);

    const std::string folder_;
    const SoundFileType type_;
    const int onlyTrack_;
    const int workers_; // encoding the stems, 0: one a processor
    std::vector<Stem> stems_;
    bool failed_ = false;
};

bool ExportTracks(OvWaveMultitrack &engine, const std::string &folder, SoundFileType type,
                  int onlyTrack, std::vector<std::string> &written, int workers)
{
    StemExportRun run(engine, folder, type, onlyTrack, workers);
    return run.run(written);
}

// Pumps the recording through a pool of encoders and commits the files only once the pool is
// closed. The clean-up also runs when prepare() gave up part way.
bool StemExportRun::run(std::vector<std::string> &written)
{
    written.clear();
    if (prepare()) {
        std::vector<SoundFileWriter *> writers;
        for (const Stem &stem : stems_) {
            writers.push_back(stem.writer.get());
        }
        // The pool borrows raw pointers to writers that stems_ owns. This block ends, with the
        // workers joined, before putInPlace() uses the same writers or stems_ is cleared.
        StemPool pool(std::move(writers), workers_);
        loop(pool);
        // Stopped or at the end, the files are finished side by side; after a failure none is.
        pool.close(!failed_);
        // Asked after close(), because a file can also fail while a worker finishes it. The pool
        // answers with a zero-based writer index, which stems_ turns into the track number.
        if (!failed_ && pool.failedWriter() >= 0) {
            fail("Cannot export track " + std::to_string(stems_[size_t(pool.failedWriter())].track)
                 + ": " + pool.failure());
        }
    }
    closeDataFile();
    const bool kept = !failed_ && putInPlace(written);
    stems_.clear(); // what is not in place is given up
    physicalBlocks_.clear();
    logicalBuffers_.clear();
    e_.runState().deviceReleased();
    e_.runState().over();
    e_.writePendingHeader();
    return kept;
}

// Marks the export failed, so that run() puts nothing in place, and the run interrupted before the
// message goes out.
void StemExportRun::fail(const std::string &what)
{
    failed_ = true;
    e_.runState().interrupted();
    tell(what);
}

bool StemExportRun::prepare()
{
    startFlags(RunKind::StemExport);
    const std::string &recording = e_.RecordingFileName();
    // handOver() steps through the samples by FrameSize and picks a track by its number, so the
    // two counts have to agree and stay within MaxTracks.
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
    // Comes after the other steps that can fail, so an unreadable recording or a lack of memory
    // ends the export before any writer is created.
    if (!openStems()) {
        return false;
    }
    startProgress();
    e_.runState().deviceTaken();
    return true;
}

bool StemExportRun::openStems()
{
    SoundFileWriteOptions options;
    options.tags = {e_.Title(), e_.Author()};
    options.frames = framesLeftInSpan();
    for (int t = 1; t <= e_.NoOfTracks(); ++t) {
        // With onlyTrack_ 2, each track but 2 is skipped and the playback settings are not looked
        // at; with 0, the tracks whose setting is 0 are skipped.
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

// The engine thread reads the passes and cuts them into columns; the pool encodes them.
void StemExportRun::loop(StemPool &pool)
{
    while (e_.Playing()) {
        StemPool::Columns *columns = freePass(pool);
        if (!columns) {
            return; // an encoder failed, or Stop while waiting for one
        }
        const int32_t a = logicalQueue_.NewItem();
        if (!LoadLogicalBuffer(a)) {
            // A failed load without an error text is taken as the end of the data. The slot from
            // freePass() is left unpublished, so the workers never see it.
            if (dataFileError_.empty()) {
                e_.runState().reachedEnd();
            } else {
                fail("Cannot read the recording " + e_.RecordingFileName() + ": " + dataFileError_);
            }
            return;
        }
        handOver(a, *columns, pool);
        e_.ShowProgress();
        host_.yield(std::chrono::milliseconds(0));
    }
    // Stems the user stopped are whole, shorter files, told as stopped.
    e_.runState().interrupted();
}

// While the encoders are behind, the user interface gets its turns and Stop is heard.
StemPool::Columns *StemExportRun::freePass(StemPool &pool)
{
    // Null from nextPass() means either a timeout or a failed writer, and failed() tells them
    // apart. A writer's failure is not reported here: run() words the message after closing the
    // pool.
    for (;;) {
        if (StemPool::Columns *columns = pool.nextPass(std::chrono::milliseconds(20))) {
            return columns;
        }
        if (pool.failed()) {
            return nullptr;
        }
        host_.yield(std::chrono::milliseconds(0));
        // Checked after the yield, the turn in which Stop can arrive; the 20 ms limit on the wait
        // keeps those turns coming.
        if (!e_.Playing()) {
            e_.runState().interrupted();
            return nullptr;
        }
    }
}

void StemExportRun::handOver(int32_t a, StemPool::Columns &columns, StemPool &pool)
{
    const auto frames = static_cast<int32_t>(framesInsideSpan(a));
    const int16_t *tracks
        = physicalBlock(logicalBuffer(a).physicalBlock).data.data() + logicalBuffer(a).firstSample;
    for (size_t s = 0; s < stems_.size(); ++s) {
        columns[s].resize(size_t(frames));
        // The mask has one bit per track: track 1 gives 1, track 3 gives 4. FrameSize is the
        // distance between two samples of the same track.
        samplelib::GatherTrackSamples(tracks, columns[s].data(), frames, e_.FrameSize(),
                                      1U << (stems_[s].track - 1));
    }
    // From here the columns belong to the workers and must not be touched until nextPass() gives
    // the slot out again.
    pool.publish(size_t(frames));
}

// Every file is finished before any takes its name, so a failure at the end still leaves none.
bool StemExportRun::putInPlace(std::vector<std::string> &written)
{
    for (Stem &stem : stems_) {
        std::string error;
        // The workers have already called finish through close(true); here each writer has to
        // report success once more before the first commit.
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
