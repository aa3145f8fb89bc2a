// Feeds arbitrary bytes to the engine as a recording file: the header checks, the header load
// (which the file browser runs on unchecked files) and the length in frames, then what the
// program does next with a loaded header. Any crash, sanitizer report or broken invariant (abort)
// is a finding.

#include "engine/OvWaveMultitrack.h"
#include "engine/runs/EngineRun.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class FuzzHost : public EngineHost
{
public:
    void yield(std::chrono::milliseconds) override { }
    MessageResult messageBox(const std::string &, MessageButtons) override
    {
        return MessageResult::Ok;
    }
    int clockTicks() const override { return ticks_; }
    void setClockTicks(int ticks) override { ticks_ = ticks; }

private:
    int ticks_ = 0;
};

using FuzzEngine = OvWaveMultitrack;

// One scratch file per process, so parallel fuzzing jobs do not share it; removed at exit.
class ScratchFile
{
public:
    ScratchFile()
    {
        // A memory-backed folder where there is one: the fuzzer rewrites this file per input.
        const std::filesystem::path folder = std::filesystem::is_directory("/dev/shm")
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
        path_ = (folder / "tamrix-fuzz-XXXXXX.ovw").string();
        const int fd = mkstemps(path_.data(), 4);
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

const std::string &scratchPath()
{
    static const ScratchFile file;
    return file.path();
}

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void writeInput(const uint8_t *data, size_t size)
{
    std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    check(bool(out));
}

// What the transport does with a loaded recording before a run: gains, positions, time texts and
// the buffer sizes for either channel mode.
void prepareRunsOn(FuzzEngine &engine)
{
    engine.Setup();
    engine.ChangePosition(500, 1000);
    engine.ChangePositionStop(1000, 1000);
    check(engine.startPosition() >= 1 && engine.stopPosition() >= 1);
    check(engine.ConvFramesToMinsSecsTenths(engine.stopPosition()).size() >= 8);
    for (int32_t mode : {engine.PlaybackMode(), engine.RecordMode()}) {
        std::string error;
        if (engine.ComputeBufferGeometry(mode, error)) {
            const BufferGeometry &g = engine.bufferGeometry();
            check(g.mixBufferSamples * 2 == g.deviceBufferBytes);
            check(g.samplesPerBuffer * 2 * engine.NoOfBuffers() <= MaxBufferMemoryBytes);
            EngineRun run(engine);
            check(run.useGeometry(mode, error));
            check(run.AllocateMixBuffer());
        } else {
            check(!error.empty());
        }
    }
}

// A header that passed validation is still accepted after the engine wrote it back, with the same
// shape and settings.
void checkRewriteOfValidHeader(FuzzEngine &engine, int32_t tracks)
{
    check(engine.UpdateWaveFileHeader());
    int32_t again = 0;
    check(engine.ValidateHeader(again) && again == tracks);
    FuzzHost host;
    FuzzEngine reloaded(host);
    reloaded.setRecordingFileName(scratchPath());
    check(reloaded.LoadWaveFileHeader());
    check(reloaded.NoOfTracks() == engine.NoOfTracks());
    check(reloaded.SampleRate() == engine.SampleRate());
    check(reloaded.Title() == engine.Title() && reloaded.Author() == engine.Author());
    for (int t = 1; t <= OvWaveMultitrack::MaxTrackEntries; ++t) {
        check(reloaded.TrackPlaybackVolume(t) == engine.TrackPlaybackVolume(t));
        check(reloaded.TrackPlaybackPan(t) == engine.TrackPlaybackPan(t));
        check(reloaded.TrackRecordSetting(t) == engine.TrackRecordSetting(t));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    writeInput(data, size);
    FuzzHost host;
    FuzzEngine engine(host);
    engine.setRecordingFileName(scratchPath());

    int32_t tracks = -1;
    const bool valid = engine.ValidateHeader(tracks);
    check(valid ? tracks >= 1 && tracks <= 8 : tracks == 0);
    check(!valid || size >= WaveFileHeader::Size);

    const bool loaded = engine.LoadWaveFileHeader();
    check(loaded == (size >= WaveFileHeader::Size));
    check(std::isfinite(engine.FileSizeInSamples()));
    if (loaded) {
        prepareRunsOn(engine);
    }
    if (valid) {
        checkRewriteOfValidHeader(engine, tracks);
    }
    return 0;
}
