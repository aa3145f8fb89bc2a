// Every kind of run the engine makes, through every way it can end, on the virtual card: what the
// engine's run state says afterwards (and while it went on) is what the window and tamrix-cli
// read to word their status and to decide what may happen next.

#include "RecordTestSupport.h"
#include "SoundFileSupport.h"
#include "engine/runs/CalibrationRun.h"
#include "engine/runs/ImportRun.h"
#include "engine/runs/StemExportRun.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

enum class End { Normal, UserStop, DeviceFailure, FileFailure };

struct RunEnd
{
    RunKind kind;
    End end;
    bool interrupted; // what Interrupted reads once the run is over
};

const char *kindName(RunKind kind)
{
    switch (kind) {
    case RunKind::Playback:
        return "Playback";
    case RunKind::Recording:
        return "Recording";
    case RunKind::Overdub:
        return "Overdub";
    case RunKind::Mixdown:
        return "Mixdown";
    case RunKind::StemExport:
        return "StemExport";
    case RunKind::Import:
        return "Import";
    case RunKind::DeviceCheck:
        return "DeviceCheck";
    case RunKind::Calibration:
        return "Calibration";
    }
    return "?";
}

const char *endName(End end)
{
    switch (end) {
    case End::Normal:
        return "Normal";
    case End::UserStop:
        return "UserStop";
    case End::DeviceFailure:
        return "DeviceFailure";
    case End::FileFailure:
        return "FileFailure";
    }
    return "?";
}

void PrintTo(const RunEnd &c, std::ostream *os)
{
    *os << kindName(c.kind) << '_' << endName(c.end);
}

// A run's state seen from inside it, at each of its yields.
struct Seen
{
    int yields = 0;
    bool alwaysUnderWay = true; // Stopped false at every yield
    bool recordDeviceBusy = false;
    bool playDeviceBusy = false;
};

constexpr int RecordTrack = 3;
constexpr int64_t Frames = 3 * FramesPerBuffer + 100;

class RunEnds : public testing::TestWithParam<RunEnd>
{
protected:
    void SetUp() override
    {
        runtest::writeRecording(path, Rate, runtest::randomSamples(Tracks, Frames), &engine);
        engine.setPlaybackMode(2);
        for (int t = 1; t <= Tracks; ++t) {
            engine.setTrackPlaybackSetting(t, -1);
        }
        configure(engine, {RecordTrack});
        ASSERT_EQ(soundtest::writeSound(sound, 1, Rate,
                                        soundtest::sine({440}, Rate, FramesPerBuffer, 8000)),
                  "");
        host.onYield = [this] { watch(); };
    }

    void watch()
    {
        ++seen.yields;
        seen.alwaysUnderWay = seen.alwaysUnderWay && !engine.Stopped();
        seen.recordDeviceBusy = seen.recordDeviceBusy || !engine.RecDeviceFree();
        seen.playDeviceBusy = seen.playDeviceBusy || !engine.PlayDeviceFree();
        // A buffer's worth in, so that a run on the card is under way when STOP comes; a file
        // pass yields once a pass, and its first pass may be its last.
        const RunKind kind = GetParam().kind;
        const bool filePass = kind == RunKind::Mixdown || kind == RunKind::StemExport;
        if (GetParam().end == End::UserStop && (filePass || host.advanced >= FramesPerBuffer)) {
            engine.runState().userStop();
        }
    }

    // The end the case asks for, arranged before the run starts.
    void arrange(const RunEnd &c)
    {
        if (c.end == End::FileFailure) {
            // Names under a file, which nothing can open or create, whatever the run asks.
            engine.setRecordingFileName(path + "/take.ovw");
            sound = path + "/sound.wav";
        }
        if (c.end != End::DeviceFailure) {
            return;
        }
        switch (c.kind) {
        case RunKind::Recording:
            // The first buffer queued again after it came back.
            service.failCall("waveInAddBuffer", Buffers + 1, MMSYSERR_NODRIVER);
            break;
        case RunKind::DeviceCheck:
        case RunKind::Calibration:
            service.failCall("waveOutOpen", 0, MMSYSERR_NODRIVER);
            break;
        default:
            service.failCall("waveOutWrite", 2, MMSYSERR_NODRIVER);
            break;
        }
    }

    // Starts the run as the window does: the go-ahead, then the run's call.
    void run(RunKind kind)
    {
        engine.runState().goAhead(kind);
        std::vector<std::string> written;
        switch (kind) {
        case RunKind::Playback:
            engine.PlayWave();
            break;
        case RunKind::Recording:
            engine.RecordWave();
            break;
        case RunKind::Overdub:
            engine.EditWave();
            break;
        case RunKind::Mixdown:
            engine.MixWave(folder.file("mix.pcm"));
            break;
        case RunKind::StemExport:
            ExportTracks(engine, folder.file("."), SoundFileType::Wav, 0, written);
            break;
        case RunKind::Import:
            ImportSound(engine, {sound, RecordTrack, 1, false});
            break;
        case RunKind::DeviceCheck:
            engine.CheckFullDuplex(0, nullptr);
            break;
        case RunKind::Calibration:
            Calibrate(engine, Rate);
            break;
        }
    }

    ScratchFolder folder;
    std::string path = folder.file("take.ovw");
    std::string sound = folder.file("sound.wav");
    runtest::VirtualCard card {{}, VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card};
    runtest::FailingWaveService service {*card.card};
    OvWaveMultitrack engine {host, &service};
    Seen seen;
};

bool opensTheCard(RunKind kind)
{
    return kind == RunKind::Playback || kind == RunKind::Recording || kind == RunKind::Overdub
        || kind == RunKind::DeviceCheck || kind == RunKind::Calibration;
}

TEST_P(RunEnds, LeaveTheEngineIdleWithTheDevicesFree)
{
    const RunEnd &c = GetParam();
    arrange(c);

    run(c.kind);

    EXPECT_TRUE(engine.Stopped());
    EXPECT_FALSE(engine.Playing());
    EXPECT_FALSE(engine.Recording());
    EXPECT_FALSE(engine.Rendering());
    EXPECT_EQ(engine.Interrupted(), c.interrupted);
    EXPECT_TRUE(engine.RecDeviceFree());
    EXPECT_TRUE(engine.PlayDeviceFree());
    EXPECT_EQ(service.openInputs(), 0);
    EXPECT_EQ(service.openOutputs(), 0);
    // What a failure or a refusal told, it told once; a run that ended well told nothing.
    if (c.end == End::Normal || c.end == End::UserStop) {
        EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    }
    // Runs that stream go on through yields: they were under way at each, and the devices they
    // opened counted busy meanwhile.
    if (c.end != End::FileFailure && seen.yields > 0) {
        EXPECT_TRUE(seen.alwaysUnderWay);
        EXPECT_EQ(seen.recordDeviceBusy, opensTheCard(c.kind));
    }
    if (c.end == End::Normal && c.kind != RunKind::Import && c.kind != RunKind::DeviceCheck) {
        EXPECT_TRUE(seen.playDeviceBusy);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, RunEnds,
    testing::Values(RunEnd {RunKind::Playback, End::Normal, false},
                    // Playback tells only a failure as interrupted: STOP ends it as completed.
                    RunEnd {RunKind::Playback, End::UserStop, false},
                    RunEnd {RunKind::Playback, End::DeviceFailure, true},
                    RunEnd {RunKind::Playback, End::FileFailure, true},
                    // A recording has no end of its own: STOP is how it ends well.
                    RunEnd {RunKind::Recording, End::UserStop, false},
                    RunEnd {RunKind::Recording, End::DeviceFailure, true},
                    RunEnd {RunKind::Recording, End::FileFailure, true},
                    RunEnd {RunKind::Overdub, End::Normal, false},
                    RunEnd {RunKind::Overdub, End::UserStop, false},
                    RunEnd {RunKind::Overdub, End::DeviceFailure, true},
                    RunEnd {RunKind::Overdub, End::FileFailure, true},
                    // A file pass the user stopped is a shorter file, told as stopped.
                    RunEnd {RunKind::Mixdown, End::Normal, false},
                    RunEnd {RunKind::Mixdown, End::UserStop, true},
                    RunEnd {RunKind::Mixdown, End::FileFailure, true},
                    RunEnd {RunKind::StemExport, End::Normal, false},
                    RunEnd {RunKind::StemExport, End::UserStop, true},
                    RunEnd {RunKind::StemExport, End::FileFailure, true},
                    RunEnd {RunKind::Import, End::Normal, false},
                    RunEnd {RunKind::Import, End::FileFailure, true},
                    // The check tells what failed through InputOK, OutputOK and FullDuplexOK.
                    RunEnd {RunKind::DeviceCheck, End::Normal, false},
                    RunEnd {RunKind::DeviceCheck, End::DeviceFailure, false},
                    RunEnd {RunKind::Calibration, End::Normal, false},
                    RunEnd {RunKind::Calibration, End::DeviceFailure, true}),
    [](const testing::TestParamInfo<RunEnd> &info) {
        return std::string(kindName(info.param.kind)) + '_' + endName(info.param.end);
    });

} // namespace
