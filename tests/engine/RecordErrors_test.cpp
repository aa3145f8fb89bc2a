// Device failures in the record and overdub runs: the message names the call and the code, the
// run ends with no device left open and no header left prepared (only a device that refused to
// close stays open), and the flags tell the window what happened.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace recordtest;

// Chooses the engine call under test: RecordWave for Record, EditWave for Overdub.
enum class Run { Record, Overdub };

// One failure and the state it must leave behind. A case names just the fields that differ from
// the defaults, which describe an interrupted run with no device left open. The designated
// initializers below have to follow the order of these fields.
struct FailureCase
{
    const char *name;
    Run run;
    std::map<std::string, std::string> card {}; // TAMRIX_VIRTUAL_* of the card
    const char *failingCall = ""; // made to fail by the test double, "" for none
    // Which call of failingCall fails, counted from 1 over the whole run, so a case can reach past
    // the start into the running phase.
    int occurrence = 1;
    MMRESULT rc = MMSYSERR_NOERROR;
    // WAVE_MAPPER leaves the choice of device to the wave service; the out-of-range cases put a
    // fixed ID here instead.
    int inputDevice = WAVE_MAPPER;
    int outputDevice = WAVE_MAPPER;
    const char *message = ""; // how the one message shown begins
    // False in the cases where only the closing of a device fails. A failed unprepare at the end
    // still counts as an interruption.
    bool interrupted = true;
    int inputsLeftOpen = 0;
    int outputsLeftOpen = 0;
};

// GoogleTest finds this overload by argument type and prints the case's name in its output in
// place of the raw bytes of the struct.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class RunFailures : public testing::TestWithParam<FailureCase>
{
protected:
    // Arms the failure before the run starts, then prepares a recording six blocks long, so an
    // overdub has material to play. GetParam() can already be used here and in the member
    // initializers, because the parameter is set before the fixture is constructed.
    RunFailures()
    {
        const FailureCase &c = GetParam();
        if (*c.failingCall != '\0') {
            service.failCall(c.failingCall, c.occurrence, c.rc);
        }
        runtest::writeRecording(path, Rate, runtest::randomSamples(Tracks, 6 * FramesPerBlock),
                                &engine);
        configure(engine, {2});
        engine.setWaveInDeviceId(c.inputDevice);
        engine.setWaveOutDeviceId(c.outputDevice);
        // Two buffers' worth of sound, then Stop: a run that survives its start ends normally.
        host.onYield = [&] {
            // The stop depends on the frames the host has moved the manually paced card on, not on
            // elapsed time, so the run ends at the same point on a slow machine.
            if (host.advanced >= 2 * FramesPerBuffer) {
                engine.runState().userStop();
            }
        };
    }

    // Gives the run its go-ahead first, then starts the call the case asks for. The result is the
    // engine's own success flag.
    bool runIt()
    {
        engine.runState().goAhead(RunKind::Overdub);
        return GetParam().run == Run::Record ? engine.RecordWave() : engine.EditWave();
    }

    ScratchFolder folder;
    // The members depend on each other in this order: the path needs the folder, the service and
    // the host need the card, and the engine needs both of them. Reordering them would use objects
    // before they are constructed.
    std::string path = folder.file("take.ovw");
    runtest::VirtualCard card {GetParam().card, VirtualDriver::Pacing::Manual};
    runtest::FailingWaveService service {*card.card};
    HandDrivenHost host {*card.card};
    OvWaveMultitrack engine {host, &service};
};

TEST_P(RunFailures, AreReportedAndLeaveNothingHeld)
{
    const FailureCase &c = GetParam();

    // False is expected in every case, including those where only a close fails and the run does
    // not count as interrupted.
    EXPECT_FALSE(runIt());

    ASSERT_EQ(host.messages.size(), 1u) << host.messages.back();
    // Compares just the beginning, since the text goes on with details such as the LastDllError
    // value that the cases do not fix.
    EXPECT_TRUE(host.messages[0].starts_with(c.message)) << host.messages[0];
    EXPECT_TRUE(engine.Stopped());
    EXPECT_EQ(engine.Interrupted(), c.interrupted);
    EXPECT_EQ(service.openInputs(), c.inputsLeftOpen);
    EXPECT_EQ(service.openOutputs(), c.outputsLeftOpen);
    // Zero holds for every case, even where an unprepare or a close was made to fail.
    EXPECT_EQ(service.preparedHeaders(), 0);
}

// The cases follow a run from opening through preparing, starting and queuing to the release at
// the end. In an overdub the output is opened first: on the half-duplex card it is the input that
// finds the device already allocated. So a failing input open also checks that the open output is
// released. A lost driver in mid-run puts a sentence about the sound device before the usual error
// text. In RecordRequeueFails the first Buffers calls fill the ring, so call Buffers + 1 is the
// first requeue, and the message names buffer 1.
const FailureCase failures[] = {
    {.name = "RecordInputIdOutOfRange",
     .run = Run::Record,
     .inputDevice = 5,
     .message = "Error In WaveInOpen, rc=  2, MSG= device ID out of range, LastDllError= "},
    {.name = "RecordPrepareFails",
     .run = Run::Record,
     .failingCall = "waveInPrepareHeader",
     .occurrence = 3,
     .rc = MMSYSERR_NOMEM,
     .message = "Error In waveInPrepareHeader 3, rc=  7, MSG= memory allocation error"},
    {.name = "RecordStartFails",
     .run = Run::Record,
     .failingCall = "waveInStart",
     .rc = MMSYSERR_ERROR,
     .message = "Error In waveInStart, rc=  1, MSG= Unspecified Error."},
    {.name = "RecordRequeueFails",
     .run = Run::Record,
     .failingCall = "waveInAddBuffer",
     .occurrence = Buffers + 1,
     .rc = MMSYSERR_NODRIVER,
     .message = "The sound device went away during recording (is the sound server still "
                "running?).\nError In waveInAddBuffer 1, rc=  6, MSG= no device driver present"},
    {.name = "RecordUnprepareFailsAtTheEnd",
     .run = Run::Record,
     .failingCall = "waveInUnprepareHeader",
     .rc = WAVERR_STILLPLAYING,
     .message = "Error In waveInUnPrepareHeader_x, rc=  33, MSG= still something playing"},
    // The input is released all the same; only the device that would not close stays open.
    {.name = "RecordCloseFailsAtTheEnd",
     .run = Run::Record,
     .failingCall = "waveInClose",
     .rc = MMSYSERR_ERROR,
     .message = "Error In waveInClose, rc=  1, MSG= Unspecified Error.",
     .interrupted = false,
     .inputsLeftOpen = 1},
    {.name = "OverdubOnHalfDuplexCard",
     .run = Run::Overdub,
     .card = {{"TAMRIX_VIRTUAL_DUPLEX", "half"}},
     .message = "Error In WaveInOpen, rc=  4, MSG= device already allocated, LastDllError= "},
    {.name = "OverdubInputIdOutOfRange",
     .run = Run::Overdub,
     .inputDevice = 1,
     .message = "Error In WaveInOpen, rc=  2, MSG= device ID out of range"},
    {.name = "OverdubOutputIdOutOfRange",
     .run = Run::Overdub,
     .outputDevice = 7,
     .message = "Error In waveOutOpen, rc=  2, MSG= device ID out of range"},
    {.name = "OverdubOutputPrepareFails",
     .run = Run::Overdub,
     .failingCall = "waveOutPrepareHeader",
     .occurrence = 2,
     .rc = MMSYSERR_NOMEM,
     .message = "Error In waveOutPrepareHeader, rc=  7"},
    {.name = "OverdubWriteFails",
     .run = Run::Overdub,
     .failingCall = "waveOutWrite",
     .occurrence = 3,
     .rc = MMSYSERR_NODRIVER,
     .message = "The sound device went away during the overdub (is the sound server still "
                "running?).\nError In waveOutWrite 3, rc=  6"},
    {.name = "OverdubStartFails",
     .run = Run::Overdub,
     .failingCall = "waveInStart",
     .rc = MMSYSERR_ERROR,
     .message = "Error In waveInStart, rc=  1"},
    {.name = "OverdubUnprepareFailsAtTheEnd",
     .run = Run::Overdub,
     .failingCall = "waveInUnprepareHeader",
     .occurrence = 2,
     .rc = WAVERR_STILLPLAYING,
     .message = "Error In waveInUnPrepareHeader_x, rc=  33"},
    // A failed close of the output must not leave the input open or its headers prepared.
    {.name = "OverdubOutputCloseFailsAtTheEnd",
     .run = Run::Overdub,
     .failingCall = "waveOutClose",
     .rc = MMSYSERR_ERROR,
     .message = "Error In waveOutClose, rc=  1",
     .interrupted = false,
     .outputsLeftOpen = 1},
    {.name = "OverdubInputCloseFailsAtTheEnd",
     .run = Run::Overdub,
     .failingCall = "waveInClose",
     .rc = MMSYSERR_ERROR,
     .message = "Error In waveInClose, rc=  1",
     .interrupted = false,
     .inputsLeftOpen = 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunFailures, testing::ValuesIn(failures),
                         [](const testing::TestParamInfo<FailureCase> &info) {
                             // Becomes part of the test's name, so case names must be unique and
                             // made of letters and digits.
                             return std::string(info.param.name);
                         });

// A machine without any sound device: the engine has no wave service at all.
TEST(RunsWithoutDevices, FailAsWithoutADriver)
{
    ScratchFolder folder;
    runtest::RunHost host;
    // Built without a wave service, so both runs must fail at their first open and report code 6,
    // no device driver.
    OvWaveMultitrack engine(host);
    runtest::writeRecording(folder.file("take.ovw"), Rate, runtest::randomSamples(Tracks, 3000),
                            &engine);
    configure(engine, {1});

    engine.runState().goAhead(RunKind::Recording);
    EXPECT_FALSE(engine.RecordWave());
    engine.runState().goAhead(RunKind::Overdub);
    EXPECT_FALSE(engine.EditWave());

    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(host.messages[0].starts_with("Error In WaveInOpen, rc=  6, MSG= no device driver"));
    // The overdub names waveOutOpen where the recording named WaveInOpen, because it opens its
    // output first. The text lacks the sentence about a device that went away, which belongs to a
    // run already under way.
    EXPECT_TRUE(
        host.messages[1].starts_with("Error In waveOutOpen, rc=  6, MSG= no device driver"));
    EXPECT_TRUE(engine.Interrupted());
    EXPECT_TRUE(engine.PlayDeviceFree());
}

} // namespace
