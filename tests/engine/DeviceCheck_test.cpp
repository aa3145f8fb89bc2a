// The device check on the virtual sound card: what it finds, what it says, what it leaves open.

#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using runtest::FailingWaveService;
using runtest::RunHost;
using runtest::VirtualCard;

constexpr int buffers = 8; // a fresh engine's

// A progress bar that keeps every value it was given.
class ProgressLog : public ProgressObserver
{
public:
    // The value last set through setMax, or the 10 it starts with.
    int64_t max() const override { return max_; }
    void setMax(int64_t max) override { max_ = max; }
    // Before the first setValue this reads 0, so a caller that counts on from value() starts at 1.
    int64_t value() const override { return values.empty() ? 0 : values.back(); }
    void setValue(int64_t value) override { values.push_back(value); }

    std::vector<int64_t> values;

private:
    int64_t max_ = 10;
};

// One row of the table below: the card's settings, what to spoil beforehand, and the three
// findings and the message expected afterwards.
struct CheckCase
{
    const char *name;
    std::map<std::string, std::string> card;
    // May be empty. The test asks for that before calling it, since calling an empty std::function
    // throws.
    std::function<void(OvWaveMultitrack &, FailingWaveService &)> arrange;
    bool input, output, fullDuplex;
    const char *message = nullptr; // a regular expression; nullptr for none
};

class DeviceCheck : public testing::TestWithParam<CheckCase>
{
};

TEST_P(DeviceCheck, FindsWhatTheDevicesCanDoAndLeavesNothingOpen)
{
    // A copy, because the parameter is const and the speed still has to be added to the case's own
    // settings.
    auto variables = GetParam().card;
    variables["TAMRIX_VIRTUAL_SPEED"] = "20";
    VirtualCard card(variables);
    FailingWaveService service(*card.card);
    RunHost host(&service);
    // Declared after the host and the service it is given, so it is destroyed before them.
    OvWaveMultitrack engine(host, &service);
    if (GetParam().arrange) {
        GetParam().arrange(engine, service);
    }
    int closed = 0;

    // False is expected in all the cases, even where all three findings are true, so the return
    // value is not the verdict. The verdict is read from the three getters below.
    EXPECT_FALSE(engine.CheckFullDuplex(0, nullptr, [&] { ++closed; }));

    EXPECT_EQ(engine.InputOK(), GetParam().input);
    EXPECT_EQ(engine.OutputOK(), GetParam().output);
    EXPECT_EQ(engine.FullDuplexOK(), GetParam().fullDuplex);
    if (GetParam().message == nullptr) {
        EXPECT_EQ(host.messages, std::vector<std::string>());
    } else {
        // An assertion that ends the test here, because the next line indexes the first message.
        ASSERT_EQ(host.messages.size(), 1u);
        // The whole message has to match, not a part of it. The DLL error is left open as a run of
        // hex digits, while the return code and its text are fixed.
        EXPECT_TRUE(std::regex_match(host.messages[0], std::regex(GetParam().message)))
            << host.messages[0];
    }
    // The callback comes exactly once, whether the check went through, found no device or failed
    // half way.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(service.openOutputs(), 0);
    EXPECT_EQ(service.openInputs(), 0);
    // Failures in the middle of preparing count here too: headers prepared before the failing call
    // must have been unprepared again.
    EXPECT_EQ(service.preparedHeaders(), 0);
}

// The three flags of a case are input, output and full duplex, in that order. The names become
// part of the test names, so they must be unique and hold letters and digits without spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceCheck,
    testing::Values(
        CheckCase {"FullDuplexCard", {}, {}, true, true, true},
        CheckCase {"HalfDuplexCard", {{"TAMRIX_VIRTUAL_DUPLEX", "half"}}, {}, true, true, false},
        CheckCase {"NoOutputDevice", {{"TAMRIX_VIRTUAL_DEVICES", "in"}}, {}, true, false, false},
        CheckCase {"NoInputDevice", {{"TAMRIX_VIRTUAL_DEVICES", "out"}}, {}, false, true, false},
        CheckCase {"OutputIdOutOfRange",
                   {},
                   [](OvWaveMultitrack &e, FailingWaveService &) { e.setWaveOutDeviceId(4); },
                   true,
                   false,
                   false},
        CheckCase {"InputIdOutOfRange",
                   {},
                   [](OvWaveMultitrack &e, FailingWaveService &) { e.setWaveInDeviceId(4); },
                   false,
                   true,
                   false},
        // The calls that start sound say what failed; opening and preparing stay quiet.
        CheckCase {"InputCannotStart",
                   {},
                   [](OvWaveMultitrack &, FailingWaveService &s) {
                       // Full duplex is expected false as well, although just the first start
                       // fails: without a working input the two are not found to run together.
                       s.failCall("waveInStart", 1, MMSYSERR_ERROR);
                   },
                   false,
                   true,
                   false,
                   "Error In waveInStart, rc=  1, MSG= Unspecified Error\\., "
                   "LastDllError= [0-9A-F]+, Source= \r\n"},
        CheckCase {"OutputCannotWrite",
                   {},
                   [](OvWaveMultitrack &, FailingWaveService &s) {
                       // The first write belongs to the output test. The full-duplex test makes
                       // the second one, which succeeds, so full duplex is found although the
                       // output is not.
                       s.failCall("waveOutWrite", 1, MMSYSERR_NOMEM);
                   },
                   true,
                   false,
                   true,
                   "Error In waveOutWrite 1, rc=  7, MSG= memory allocation error, "
                   "LastDllError= [0-9A-F]+, Source= \r\n"},
        CheckCase {"OutputPrepareFails",
                   {},
                   [](OvWaveMultitrack &, FailingWaveService &s) {
                       // The second of the eight headers of the output test, so one is already
                       // prepared and has to be released. The full-duplex test prepares its own
                       // set and passes.
                       s.failCall("waveOutPrepareHeader", 2, MMSYSERR_NOMEM);
                   },
                   true,
                   false,
                   true},
        CheckCase {"InputAddFails",
                   {},
                   [](OvWaveMultitrack &, FailingWaveService &s) {
                       // Headers are prepared and added in turn, so at the fifth add five are
                       // prepared and four are queued at the device.
                       s.failCall("waveInAddBuffer", 5, MMSYSERR_NOMEM);
                   },
                   false,
                   true,
                   false},
        CheckCase {"OutputCannotRestartBesideInput",
                   {},
                   [](OvWaveMultitrack &, FailingWaveService &s) {
                       // The output is restarted in the full-duplex test alone, so the first
                       // restart is already that one, and both single findings stay true.
                       s.failCall("waveOutRestart", 1, MMRESULT {8});
                   },
                   true,
                   true,
                   false,
                   "Error In waveOutRestart, rc=  8, MSG= function isn't supported, "
                   "LastDllError= [0-9A-F]+, Source= \r\n"},
        CheckCase {"InputCloseFailsAfterRunningTogether",
                   {},
                   [](OvWaveMultitrack &, FailingWaveService &s) {
                       // The first close ends the input test and the second ends the full-duplex
                       // test. A failure this late still costs the full-duplex finding, and no
                       // input may count as open afterwards.
                       s.failCall("waveInClose", 2, WAVERR_STILLPLAYING);
                   },
                   true,
                   true,
                   false,
                   "Error In waveInClose, rc=  33, MSG= still something playing, "
                   "LastDllError= [0-9A-F]+, Source= \r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DeviceCheckWithoutDevices, FindsNothingAndSaysNothing)
{
    RunHost host;
    OvWaveMultitrack engine(host, nullptr);
    // Set to true first, so that the false values below show that the check cleared them and not
    // that they were never set.
    engine.setCheckFindings({true, true, true});

    engine.CheckFullDuplex(0, nullptr);

    EXPECT_FALSE(engine.InputOK());
    EXPECT_FALSE(engine.OutputOK());
    EXPECT_FALSE(engine.FullDuplexOK());
    EXPECT_EQ(host.messages, std::vector<std::string>());
}

// An output that takes buffers and never plays them: the wait for the first one runs out.
class StalledOutput : public FailingWaveService
{
public:
    using FailingWaveService::FailingWaveService;
    MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR *header, uint32_t size) override
    {
        const MMRESULT rc = FailingWaveService::waveOutWrite(h, header, size);
        // The buffer is accepted and the write's own result returned, but a paused device does not
        // get through its queue, so the buffer is never handed back as done.
        waveOutPause(h);
        return rc;
    }
};

TEST(DeviceCheckTimeout, EndsTheCheckAndStillClosesTheStalledDevice)
{
    VirtualCard card;
    StalledOutput service(*card.card);
    RunHost host(&service);
    host.tickPeriod = std::chrono::milliseconds(20);
    OvWaveMultitrack engine(host, &service);
    int closed = 0;

    engine.CheckFullDuplex(0, nullptr, [&] { ++closed; });

    EXPECT_FALSE(engine.OutputOK());
    EXPECT_FALSE(engine.InputOK());
    EXPECT_FALSE(engine.FullDuplexOK());
    // A timeout ends the whole check, unlike a failed write, after which the input is still
    // tested. The input is therefore never opened.
    EXPECT_EQ(service.calls("waveInOpen"), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(service.openOutputs(), 0);
    EXPECT_EQ(service.preparedHeaders(), 0);
}

// The run's own sequence: each test opens, prepares and starts as the runs do, and the
// full-duplex test starts the output paused, the input, then the output.
TEST(DeviceCheckSequence, ExercisesTheDevicesAsTheRunsDo)
{
    VirtualCard card(std::map<std::string, std::string> {{"TAMRIX_VIRTUAL_SPEED", "20"}});
    FailingWaveService service(*card.card);
    RunHost host(&service);
    OvWaveMultitrack engine(host, &service);
    ProgressLog display;

    engine.CheckFullDuplex(0, &display);

    // Repeats the group as a whole: prepare and add twice gives prepare, add, prepare, add, which
    // is the order the input side needs.
    const auto times = [](std::vector<std::string> calls, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            out.insert(out.end(), calls.begin(), calls.end());
        }
        return out;
    };
    std::vector<std::string> expected;
    const auto add = [&](std::vector<std::string> calls) {
        expected.insert(expected.end(), calls.begin(), calls.end());
    };
    // The output test: all eight headers are prepared, but a single write is enough to see a
    // buffer played.
    add({"waveOutOpen"});
    add(times({"waveOutPrepareHeader"}, buffers));
    add({"waveOutWrite"});
    add(times({"waveOutUnprepareHeader"}, buffers));
    add({"waveOutClose", "waveInOpen"});
    add(times({"waveInPrepareHeader", "waveInAddBuffer"}, buffers));
    // The reset hands back the buffers still queued; a header the device still holds cannot be
    // unprepared.
    add({"waveInStart", "waveInStop", "waveInReset"});
    add(times({"waveInUnprepareHeader"}, buffers));
    add({"waveInClose", "waveOutOpen"});
    add(times({"waveOutPrepareHeader"}, buffers));
    // Paused before the write, so the buffer waits in the queue until the input has started and
    // the restart lets it play.
    add({"waveOutPause", "waveOutWrite", "waveInOpen"});
    add(times({"waveInPrepareHeader", "waveInAddBuffer"}, buffers));
    add({"waveInStart", "waveOutRestart"});
    // The output is taken down completely while the input is still running, and the input is
    // stopped after that.
    add(times({"waveOutUnprepareHeader"}, buffers));
    add({"waveOutClose", "waveInStop", "waveInReset"});
    add(times({"waveInUnprepareHeader"}, buffers));
    add({"waveInClose"});
    EXPECT_EQ(service.log, expected);

    // The bar moves one step at a time and starts again at 1 past its maximum.
    ASSERT_GT(display.values.size(), 20u);
    int64_t previous = 0;
    for (int64_t value : display.values) {
        // With a maximum of 10, 0 gives 1, 9 gives 10, and 10 gives 1 again.
        EXPECT_EQ(value, previous % display.max() + 1);
        previous = value;
    }
}

} // namespace
