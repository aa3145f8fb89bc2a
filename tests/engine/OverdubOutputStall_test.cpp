// An overdub whose output stops handing buffers back (or never starts) while its input goes on:
// the take ends as after a lost device, keeps what came back, and never waits for good.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

constexpr int64_t Latency = 300; // frames from the output to the loopback input
constexpr int RecordTrack = 3;

// An output that takes every buffer from the held-th on and never plays it, as a sound server
// that stopped serving its client would; the input goes on. A reset hands the held buffers
// back, as a device's reset does.
class HeldOutput : public runtest::FailingWaveService
{
public:
    HeldOutput(WaveService &inner, int held)
        : FailingWaveService(inner)
        , held_(held)
    {
    }

    MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR *header, uint32_t size) override
    {
        if (++writes_ < held_) {
            return FailingWaveService::waveOutWrite(h, header, size);
        }
        header->dwFlags.store((header->dwFlags.load() & ~WHDR_DONE) | WHDR_INQUEUE);
        kept_.push_back(header);
        return MMSYSERR_NOERROR;
    }
    MMRESULT waveOutReset(HWAVEOUT h) override
    {
        for (WAVEHDR *header : kept_) {
            header->dwFlags.store((header->dwFlags.load() & ~WHDR_INQUEUE) | WHDR_DONE);
        }
        kept_.clear();
        return FailingWaveService::waveOutReset(h);
    }

private:
    const int held_;
    int writes_ = 0;
    std::vector<WAVEHDR *> kept_;
};

struct Stall
{
    const char *name;
    int heldFrom; // the first output buffer the device keeps
    bool takeBegun; // a block of the take came back before the output stopped
};

void PrintTo(const Stall &c, std::ostream *os)
{
    *os << c.name;
}

class OverdubOutputStall : public testing::TestWithParam<Stall>
{
protected:
    ScratchFolder folder;
    std::string path = folder.file("overdub.ovw");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_LATENCY", std::to_string(Latency)}},
                               VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card};
    HeldOutput service {*card.card, GetParam().heldFrom};
    OvWaveMultitrack engine {host, &service};
};

TEST_P(OverdubOutputStall, EndsAsALostDeviceAndKeepsTheTake)
{
    const Stall &c = GetParam();
    // Long enough that the run cannot reach the end of the recording while the output is held.
    const runtest::Samples before = runtest::randomSamples(Tracks, 40 * FramesPerBlock);
    runtest::writeRecording(path, Rate, before, &engine);
    engine.setPlaybackMode(2);
    for (int t = 1; t <= Tracks; ++t) {
        engine.setTrackPlaybackSetting(t, -1);
    }
    configure(engine, {RecordTrack});
    // A run still going after a minute of card time waits for good; STOP frees the test.
    bool waitedForGood = false;
    host.onYield = [&] {
        if (host.advanced > 60 * Rate) {
            waitedForGood = true;
            engine.runState().userStop();
        }
    };

    engine.runState().goAhead(RunKind::Overdub);
    EXPECT_FALSE(engine.EditWave());

    EXPECT_FALSE(waitedForGood);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "The sound device went away during the overdub (is the sound server still "
              "running?). Everything recorded before this point is kept.");
    EXPECT_TRUE(engine.Stopped());
    EXPECT_TRUE(engine.Interrupted());
    EXPECT_TRUE(engine.PlayDeviceFree());
    EXPECT_TRUE(engine.RecDeviceFree());
    EXPECT_EQ(service.openOutputs(), 0);
    EXPECT_EQ(service.openInputs(), 0);
    EXPECT_EQ(service.preparedHeaders(), 0);
    // The take's first block is what the loopback heard of the mix played there: never the
    // track's old samples.
    const runtest::Samples after = readRecording(path).samples();
    int64_t changed = 0;
    for (int64_t frame = 1; frame <= FramesPerBlock; ++frame) {
        changed += after.at(frame, RecordTrack) != before.at(frame, RecordTrack) ? 1 : 0;
    }
    if (c.takeBegun) {
        EXPECT_GT(changed, FramesPerBlock / 2);
    }
    // Past what was played nothing was written over.
    for (int64_t frame = 8 * FramesPerBlock; frame <= before.frames(); ++frame) {
        ASSERT_EQ(after.at(frame, RecordTrack), before.at(frame, RecordTrack)) << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OverdubOutputStall,
                         testing::Values(Stall {"NeverStarts", 1, false},
                                         Stall {"StopsAfterABlock", 4, true}),
                         [](const testing::TestParamInfo<Stall> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
