/*
 * Tests what WaveFront does itself, between the caller and a backend: device and argument checks,
 * handles, the life of drivers and the check for lost devices. ScriptedBackend hands out drivers
 * that move no sound, so a queued header stays queued until a reset or a lost device returns it.
 * Tests steer and watch through ScriptedDevices, which the fixture, the backend and the drivers
 * share by reference.
 */
#include "HeaderBuffer.h"
#include "wave/WaveFront.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One device each way (id 0 or the default), whose drivers the test can watch and fail.
struct ScriptedDevices
{
    MMRESULT refuseWith = MMSYSERR_NOERROR; // what the next open answers
    bool lost = false; // drivers find their device gone when asked
    // Counted up and down by the drivers' constructor and destructor, so a test sees exactly when
    // the front creates or drops one.
    int driversAlive = 0;
    int aliveChecks = 0;
};

class ScriptedDriver : public WaveDriver
{
public:
    ScriptedDriver(ScriptedDevices &devices, HeaderQueue &queue)
        : devices_(devices)
        , queue_(queue)
    {
        ++devices_.driversAlive;
    }
    ~ScriptedDriver() override { --devices_.driversAlive; }

    void checkAlive() override
    {
        ++devices_.aliveChecks;
        // The driver only reports the loss; giving the headers back is the queue's work.
        if (devices_.lost)
            queue_.deviceLost();
    }
    // Any value but 0 would do, since 0 is the answer for a handle that is not open.
    uint64_t deviceXruns() const override { return 7; }

private:
    ScriptedDevices &devices_;
    HeaderQueue &queue_;
};

class ScriptedBackend : public WaveBackend
{
public:
    explicit ScriptedBackend(ScriptedDevices &devices)
        : devices_(devices)
    {
    }

    uint32_t count(WaveDirection) const override { return 1; }
    bool has(WaveDirection, int id) const override { return id == 0 || id == WAVE_MAPPER; }
    std::string name(WaveDirection direction, int id) const override
    {
        return has(direction, id) ? LongName : "";
    }
    std::optional<WaveDeviceCaps> describe(WaveDirection direction, int id) const override
    {
        if (!has(direction, id))
            return std::nullopt;
        return WaveDeviceCaps {LongName, 2, WAVE_FORMAT_4S16};
    }
    Opened open(int, const WAVEFORMATEX &, OutputQueue &queue) override { return opened(queue); }
    Opened open(int, const WAVEFORMATEX &, InputQueue &queue) override { return opened(queue); }

    static constexpr const char *LongName = "Analog Stereo Output of a long card (hw:1,0)";

private:
    // Takes the queues' common base, so both directions share one path. A refusal returns before a
    // driver is made, which keeps driversAlive at 0.
    Opened opened(HeaderQueue &queue)
    {
        if (devices_.refuseWith != MMSYSERR_NOERROR)
            return refused(devices_.refuseWith);
        return {MMSYSERR_NOERROR, std::make_unique<ScriptedDriver>(devices_, queue)};
    }

    ScriptedDevices &devices_;
};

class ScriptedService : public WaveFront
{
public:
    explicit ScriptedService(ScriptedDevices &devices)
        : WaveFront(std::make_unique<ScriptedBackend>(devices))
    {
    }
    using WaveFront::deviceXruns;
};

class WaveFrontTest : public ::testing::Test
{
protected:
    // Must stay above service: members are destroyed in reverse order, and drivers still open then
    // count themselves out of devices.
    ScriptedDevices devices;
    ScriptedService service {devices};
    WAVEFORMATEX format;
};

TEST_F(WaveFrontTest, DescribesDevicesWithTheWholeNameApart)
{
    WAVEOUTCAPS caps;
    ASSERT_EQ(service.waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    // The record holds the name as capabilityName gives it, while the GetDevName calls return it
    // whole.
    EXPECT_EQ(std::string(caps.szPname), capabilityName(ScriptedBackend::LongName));
    EXPECT_EQ(caps.dwFormats, uint32_t(WAVE_FORMAT_4S16));
    EXPECT_EQ(service.waveOutGetDevName(0), ScriptedBackend::LongName);
    EXPECT_EQ(service.waveInGetDevName(1), "");
    // The device is checked before the record.
    EXPECT_EQ(service.waveInGetDevCapsA(1, nullptr, 0), MMSYSERR_BADDEVICEID);
    WAVEINCAPS in;
    // One byte short of the record is already refused.
    EXPECT_EQ(service.waveInGetDevCapsA(0, &in, sizeof in - 1), MMSYSERR_INVALPARAM);
}

TEST_F(WaveFrontTest, OpenChecksTheDeviceThenTheArgumentsThenAsksTheBackend)
{
    HWAVEOUT out = 0;
    // Both the device and the handle pointer are bad here, and the answer shows that the device is
    // checked first.
    EXPECT_EQ(service.waveOutOpen(nullptr, 1, &format), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(service.waveOutOpen(&out, 0, nullptr), MMSYSERR_INVALPARAM);
    devices.refuseWith = MMSYSERR_ALLOCATED;
    EXPECT_EQ(service.waveOutOpen(&out, 0, &format), MMSYSERR_ALLOCATED);
    EXPECT_EQ(devices.driversAlive, 0);
    EXPECT_EQ(service.waveOutClose(out), MMSYSERR_INVALHANDLE) << "a refused open left a handle";
}

// The two directions share one numbering, so a handle of one direction is never taken for a
// handle of the other.
TEST_F(WaveFrontTest, HandlesBelongToOneDirectionAndOneOpen)
{
    HWAVEOUT out = 0;
    HWAVEIN in = 0;
    ASSERT_EQ(service.waveOutOpen(&out, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    ASSERT_EQ(service.waveInOpen(&in, 0, &format), MMSYSERR_NOERROR);
    EXPECT_NE(out, in);
    // Both handle types accept the other's value without a compile error, so only the lookup at
    // run time can tell them apart.
    EXPECT_EQ(service.waveInStart(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(service.waveOutPause(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(service.waveOutClose(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(devices.driversAlive, 2);

    HeaderBuffer buffer(64);
    ASSERT_EQ(service.waveOutPrepareHeader(out, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(service.waveOutWrite(out, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // The written header is still queued, so close is refused and must leave the driver alive.
    // Reset returns the header, after which unprepare and close succeed, and only the output's
    // driver goes away.
    EXPECT_EQ(service.waveOutClose(out), WAVERR_STILLPLAYING);
    EXPECT_EQ(devices.driversAlive, 2);
    ASSERT_EQ(service.waveOutReset(out), MMSYSERR_NOERROR);
    ASSERT_EQ(service.waveOutUnprepareHeader(out, &buffer.header, sizeof(WAVEHDR)),
              MMSYSERR_NOERROR);
    EXPECT_EQ(service.waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(devices.driversAlive, 1);
    EXPECT_EQ(service.waveOutClose(out), MMSYSERR_INVALHANDLE);
    // A closed handle counts as drained, so a caller waiting on it would not wait for ever.
    EXPECT_TRUE(service.outputDrained(out));
    EXPECT_EQ(service.waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(devices.driversAlive, 0);
}

// A device that went away without its audio thread hearing of it is found out before the engine
// sleeps, so the engine is woken with its headers instead of waiting for them for ever.
TEST_F(WaveFrontTest, WaitingAsksEveryDriverWhetherItsDeviceIsStillThere)
{
    HWAVEIN in = 0;
    ASSERT_EQ(service.waveInOpen(&in, 0, &format), MMSYSERR_NOERROR);
    HeaderBuffer buffer(64);
    ASSERT_EQ(service.waveInPrepareHeader(in, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(service.waveInAddBuffer(in, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(service.deviceXruns(in), 7u);
    // No stream was opened under this number, so the count is 0 and not the driver's 7.
    EXPECT_EQ(service.deviceXruns(in + 1), 0u);

    devices.lost = true;
    // With a timeout of zero there is no time for anything else to finish a header, so true can
    // only come from the check made within this call.
    EXPECT_TRUE(service.waitForCompletion(std::chrono::milliseconds(0)));
    EXPECT_EQ(devices.aliveChecks, 1);
    EXPECT_TRUE(buffer.done());
    // The handle outlives its device: starting reports the missing driver, yet the header can
    // still be unprepared and the handle closed.
    EXPECT_EQ(service.waveInStart(in), MMSYSERR_NODRIVER);
    EXPECT_EQ(service.waveInUnprepareHeader(in, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(service.waveInClose(in), MMSYSERR_NOERROR);
}

} // namespace
