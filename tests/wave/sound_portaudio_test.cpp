// The PortAudio backend against a real sound server: the private PulseAudio server of the
// "pulse" test fixture, whose null sink's monitor is the default source, so whatever the
// output plays the input records.
#include "HeaderBuffer.h"
#include "sound_support.h"
#include "wave/portaudio/PortAudioWaveService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t Size = sizeof(WAVEHDR);
// A double, so that products with fractions of a second work out before the cast cuts them: 44100
// * 0.031 gives 1367 whole frames.
constexpr double Rate = 44100;

using Headers = std::vector<std::unique_ptr<HeaderBuffer>>;

// Each buffer gets its own heap allocation, so the header addresses handed to the service stay the
// same when the vector grows or is moved. The caller must keep the returned vector alive for as
// long as a header is queued.
Headers makeHeaders(size_t count, size_t bytes)
{
    Headers headers;
    for (size_t i = 0; i < count; ++i)
        headers.push_back(std::make_unique<HeaderBuffer>(bytes));
    return headers;
}

class PortAudioSound : public ::testing::Test
{
protected:
    // Each test gets a service of its own, so no handle or count carries over. The fatal assertion
    // comes first: without the private server the test body is not run and no device of the
    // machine is touched.
    void SetUp() override
    {
        ASSERT_FALSE(sound::serverDir().empty())
            << "run this test as a client of the private server: scripts/pulse-fixture.sh run";
        service = createPortAudioWaveService();
    }

    std::unique_ptr<WaveService> service;
};

// ---- devices and capabilities

TEST_F(PortAudioSound, ListsTheServersDevicesWithTheirCapabilities)
{
    // One row for each direction, so that the same checks run on input and output. Both are
    // reached through the output record type, which is why the input row has to cast.
    struct Direction
    {
        const char *name;
        // Read once when the table is built. Valid ids run from 0 to count - 1, and count itself
        // serves below as the first id that must be refused.
        uint32_t count;
        std::function<MMRESULT(int, WAVEOUTCAPS *, uint32_t)> caps;
        std::function<std::string(int)> wholeName;
    };
    const std::vector<Direction> directions = {
        {"input", service->waveInGetNumDevs(),
         [&](int id, WAVEOUTCAPS *caps, uint32_t size) {
             return service->waveInGetDevCapsA(id, reinterpret_cast<WAVEINCAPS *>(caps), size);
         },
         [&](int id) { return service->waveInGetDevName(id); }},
        {"output", service->waveOutGetNumDevs(),
         [&](int id, WAVEOUTCAPS *caps, uint32_t size) {
             return service->waveOutGetDevCapsA(id, caps, size);
         },
         [&](int id) { return service->waveOutGetDevName(id); }},
    };
    // The loop passes the size of the output record for both directions. If the input record had
    // another size, the cast above would hand the service a size that does not match the record it
    // fills.
    static_assert(sizeof(WAVEINCAPS) == sizeof(WAVEOUTCAPS));
    for (const Direction &direction : directions) {
        SCOPED_TRACE(direction.name);
        std::vector<std::string> names;
        std::vector<std::string> wholeNames;
        for (uint32_t id = 0; id < direction.count; ++id) {
            WAVEOUTCAPS caps;
            ASSERT_EQ(direction.caps(int(id), &caps, sizeof caps), MMSYSERR_NOERROR);
            // Checked before the name is read as a C string in the next line. A name field of 32
            // characters holds at most 31 and the terminator, which is where the long device name
            // is cut, after its "d".
            ASSERT_EQ(caps.szPname[31], '\0');
            names.push_back(caps.szPname);
            wholeNames.push_back(direction.wholeName(int(id)));
            // Ties the two queries together: cutting the whole name must give exactly what the
            // record holds, for every device and not just for the three looked up below.
            EXPECT_EQ(names.back(), capabilityName(wholeNames.back()));
        }
        // The fixture's ALSA configuration names these three; the record cuts the long name,
        // the whole name keeps it.
        for (const char *expected : {"pulse", "default", "tamrix_null_sink_under_a_long_d"})
            EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
        const char *longName = "tamrix_null_sink_under_a_long_device_name";
        EXPECT_NE(std::find(wholeNames.begin(), wholeNames.end(), longName), wholeNames.end());
        EXPECT_EQ(direction.wholeName(WAVE_MAPPER), "default");
        // The name query has no result code, so an id past the last device is answered with an
        // empty string.
        EXPECT_EQ(direction.wholeName(int(direction.count)), "");

        WAVEOUTCAPS mapper;
        ASSERT_EQ(direction.caps(WAVE_MAPPER, &mapper, sizeof mapper), MMSYSERR_NOERROR);
        EXPECT_STREQ(mapper.szPname, "default");
        EXPECT_GE(mapper.wChannels, 2);
        // The server converts every rate, width and channel count of the table.
        EXPECT_EQ(mapper.dwFormats, 0xFFFu);

        WAVEOUTCAPS unused;
        EXPECT_EQ(direction.caps(int(direction.count), &unused, sizeof unused),
                  MMSYSERR_BADDEVICEID);
        // WAVE_MAPPER is -1 and stands for the default device, so -2 is the nearest negative id
        // without a meaning.
        EXPECT_EQ(direction.caps(-2, &unused, sizeof unused), MMSYSERR_BADDEVICEID);
        EXPECT_EQ(direction.caps(WAVE_MAPPER, nullptr, sizeof unused), MMSYSERR_INVALPARAM);
        EXPECT_EQ(direction.caps(WAVE_MAPPER, &unused, sizeof unused - 1), MMSYSERR_INVALPARAM);
    }
}

// ---- result codes

TEST_F(PortAudioSound, OpenRefusesBadDevicesArgumentsAndFormats)
{
    const WAVEFORMATEX good = pcmFormat(2, 44100);
    // Works on a copy of the good format, so a case differs from it in a single field and a
    // refusal can only come from that field.
    auto changed = [&](auto change) {
        WAVEFORMATEX format = good;
        change(format);
        return format;
    };
    struct Case
    {
        const char *what;
        int device;
        bool nullHandle;
        // An empty optional becomes a null format pointer in the loop below.
        std::optional<WAVEFORMATEX> format;
        MMRESULT expected;
    };
    // Every case is tried on both directions, so the id has to lie past the end of the longer
    // list. With 3 inputs and 5 outputs it is 5, while 3 would still be a valid output.
    const int outOfRange = int(std::max(service->waveInGetNumDevs(), service->waveOutGetNumDevs()));
    // Every row is expected to fail, so the loop has no handle to close. In the block size row,
    // 16-bit stereo needs 2 * 2 = 4 bytes a frame and the format claims 2.
    const std::vector<Case> cases = {
        {"device past the last", outOfRange, false, good, MMSYSERR_BADDEVICEID},
        {"negative device", -2, false, good, MMSYSERR_BADDEVICEID},
        {"no handle", WAVE_MAPPER, true, good, MMSYSERR_INVALPARAM},
        {"no format", WAVE_MAPPER, false, std::nullopt, MMSYSERR_INVALPARAM},
        {"not PCM", WAVE_MAPPER, false, changed([](auto &f) { f.wFormatTag = 3; }),
         WAVERR_BADFORMAT},
        {"24 bits", WAVE_MAPPER, false, pcmFormat(2, 44100, 24), WAVERR_BADFORMAT},
        {"3 channels", WAVE_MAPPER, false, pcmFormat(3, 44100), WAVERR_BADFORMAT},
        {"block size", WAVE_MAPPER, false, changed([](auto &f) { f.nBlockAlign = 2; }),
         WAVERR_BADFORMAT},
        {"rate 0", WAVE_MAPPER, false, pcmFormat(2, 0), WAVERR_BADFORMAT},
        {"rate beyond the device", WAVE_MAPPER, false, pcmFormat(2, 4000000), WAVERR_BADFORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HWAVEOUT out = 0;
        HWAVEIN in = 0;
        const WAVEFORMATEX *format = c.format ? &*c.format : nullptr;
        EXPECT_EQ(service->waveOutOpen(c.nullHandle ? nullptr : &out, c.device, format),
                  c.expected);
        EXPECT_EQ(service->waveInOpen(c.nullHandle ? nullptr : &in, c.device, format), c.expected);
    }
}

// Walks one output header through its states: refused while unprepared, queued, returned by a
// reset, unprepared, and then the handle closed. The input is opened alongside to show that
// handles of the two directions do not mix, and both closed handles are then tried on every call.
TEST_F(PortAudioSound, HeaderCallsAnswerTheDocumentedCodes)
{
    const WAVEFORMATEX format = pcmFormat(1, 44100);
    HWAVEOUT out = 0;
    HWAVEIN in = 0;
    ASSERT_EQ(service->waveOutOpen(&out, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    ASSERT_EQ(service->waveInOpen(&in, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    EXPECT_NE(in, out) << "handles of both directions are distinct";

    HeaderBuffer buffer(size_t(Rate) * 2); // a second: still queued when closing
    EXPECT_EQ(service->waveOutWrite(out, &buffer.header, Size), WAVERR_UNPREPARED);
    EXPECT_EQ(service->waveInAddBuffer(in, &buffer.header, Size), WAVERR_UNPREPARED);
    ASSERT_EQ(service->waveOutPrepareHeader(out, &buffer.header, Size), MMSYSERR_NOERROR);
    ASSERT_EQ(service->waveOutWrite(out, &buffer.header, Size), MMSYSERR_NOERROR);
    // A refused close must leave the handle open and the header queued, because the unprepare and
    // the reset that follow still work on them.
    EXPECT_EQ(service->waveOutClose(out), WAVERR_STILLPLAYING);
    EXPECT_EQ(service->waveOutUnprepareHeader(out, &buffer.header, Size), WAVERR_STILLPLAYING);
    // The reset hands the header back before it returns, so the flags are read without waiting.
    // The header stays prepared and has to be unprepared separately.
    ASSERT_EQ(service->waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(service->waveOutUnprepareHeader(out, &buffer.header, Size), MMSYSERR_NOERROR);
    EXPECT_EQ(service->waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(service->waveInClose(in), MMSYSERR_NOERROR);

    // Every call on a handle that is closed (or never was) answers MMSYSERR_INVALHANDLE.
    for (const HWAVEOUT stale : {out, in, HWAVEOUT(0), HWAVEOUT(12345)}) {
        SCOPED_TRACE(stale);
        // The header is unprepared by now, yet the handle is judged first: writing it here answers
        // MMSYSERR_INVALHANDLE and not WAVERR_UNPREPARED.
        EXPECT_EQ(service->waveOutPrepareHeader(stale, &buffer.header, Size), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveOutWrite(stale, &buffer.header, Size), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveOutPause(stale), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveOutRestart(stale), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveOutReset(stale), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveOutUnprepareHeader(stale, &buffer.header, Size),
                  MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveOutClose(stale), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveInPrepareHeader(stale, &buffer.header, Size), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveInAddBuffer(stale, &buffer.header, Size), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveInStart(stale), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveInStop(stale), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveInReset(stale), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveInUnprepareHeader(stale, &buffer.header, Size),
                  MMSYSERR_INVALHANDLE);
        EXPECT_EQ(service->waveInClose(stale), MMSYSERR_INVALHANDLE);
        // The counters return a plain number with no room for an error code, so an unknown handle
        // reads as 0.
        EXPECT_EQ(service->underrunCount(stale), 0u);
        EXPECT_EQ(service->overrunCount(stale), 0u);
    }
}

// ---- header life cycle on a running device

// Waits until `done` holds, sleeping in the service's completion wait.
template<typename Condition>
bool waitFor(WaveService &service, Condition done, std::chrono::milliseconds limit = 3s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of zero. It is called again after each wait, so it must bear being run many times.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // The short wait bounds how long a change that completes no header can go unnoticed, and
        // how far the limit can be overrun.
        service.waitForCompletion(50ms);
    }
    return true;
}

TEST_F(PortAudioSound, PauseHoldsTheOutputAndRestartPlaysInOrder)
{
    const WAVEFORMATEX format = pcmFormat(1, 44100);
    HWAVEOUT out = 0;
    ASSERT_EQ(service->waveOutOpen(&out, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    // Three headers of 31 ms make 93 ms of sound. The 300 ms sleep below is well beyond that, so
    // an output that ignored the pause would have returned them all.
    Headers headers = makeHeaders(3, size_t(Rate * 0.031) * 2);
    // Paused before the first write, so that no header can start playing while the others are
    // still being queued.
    ASSERT_EQ(service->waveOutPause(out), MMSYSERR_NOERROR);
    for (auto &h : headers) {
        ASSERT_EQ(service->waveOutPrepareHeader(out, &h->header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(service->waveOutWrite(out, &h->header, Size), MMSYSERR_NOERROR);
    }
    std::this_thread::sleep_for(300ms);
    for (auto &h : headers)
        EXPECT_EQ(h->flags(), WHDR_PREPARED | WHDR_INQUEUE) << "played while paused";

    ASSERT_EQ(service->waveOutRestart(out), MMSYSERR_NOERROR);
    // Each header comes back only after every header written before it.
    size_t returned = 0;
    // The count of returned headers lives outside the lambda and only moves forward, so each call
    // carries on where the last one stopped.
    EXPECT_TRUE(waitFor(*service, [&] {
        while (returned < headers.size() && headers[returned]->done())
            ++returned;
        for (size_t later = returned; later < headers.size(); ++later)
            EXPECT_FALSE(headers[later]->done()) << "header " << later << " came back early";
        return returned == headers.size();
    }));
    // Gives the output time to run dry and stay dry. The count must still be 1, so it counts
    // stretches without data and not the device's requests during them.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service->underrunCount(out), 1u) << "one dry stretch after the last header";

    // Written again without a new prepare, since a header stays prepared after it has been played.
    for (auto &h : headers)
        ASSERT_EQ(service->waveOutWrite(out, &h->header, Size), MMSYSERR_NOERROR);
    ASSERT_EQ(service->waveOutReset(out), MMSYSERR_NOERROR);
    for (auto &h : headers)
        EXPECT_EQ(h->flags(), WHDR_PREPARED | WHDR_DONE) << "reset returns every header";
    for (auto &h : headers)
        EXPECT_EQ(service->waveOutUnprepareHeader(out, &h->header, Size), MMSYSERR_NOERROR);
    EXPECT_EQ(service->waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(PortAudioSound, StopAndResetReturnInputWithTheBytesItHolds)
{
    const WAVEFORMATEX format = pcmFormat(2, 44100);
    HWAVEIN in = 0;
    ASSERT_EQ(service->waveInOpen(&in, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    Headers headers = makeHeaders(2, size_t(Rate) * 4); // a second each
    for (auto &h : headers) {
        ASSERT_EQ(service->waveInPrepareHeader(in, &h->header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(service->waveInAddBuffer(in, &h->header, Size), MMSYSERR_NOERROR);
    }
    // Started only once both headers are queued, as sound that arrives with nothing queued is lost
    // and counted as an overrun.
    ASSERT_EQ(service->waveInStart(in), MMSYSERR_NOERROR);
    // The byte count has to grow while the header is still being filled. If it were set only on
    // completion, the header would be full here and the check below for less than its length would
    // fail.
    EXPECT_TRUE(waitFor(*service, [&] { return headers[0]->recorded() > 0; }));
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(service->waveInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(headers[0]->flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_GT(headers[0]->recorded(), 0u);
    EXPECT_LT(headers[0]->recorded(), headers[0]->header.dwBufferLength);
    EXPECT_EQ(headers[0]->recorded() % format.nBlockAlign, 0u) << "whole frames only";
    EXPECT_EQ(headers[1]->flags(), WHDR_PREPARED | WHDR_INQUEUE) << "an empty header stays";

    // Unlike the stop, a reset also returns the header that received nothing, with a count of 0
    // bytes.
    ASSERT_EQ(service->waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(headers[1]->flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(headers[1]->recorded(), 0u);

    // Started with nothing queued, the sound that arrives is lost and counted once.
    ASSERT_EQ(service->waveInStart(in), MMSYSERR_NOERROR);
    // Polls for up to 100 * 20 ms = 2 s. No header is queued, so there is no completion to wait
    // for.
    for (int i = 0; i < 100 && service->overrunCount(in) == 0; ++i)
        std::this_thread::sleep_for(20ms);
    // More sound is lost during this sleep, and the count must not rise with it.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(service->overrunCount(in), 1u);
    // The input is still running from the second start, so it is reset before the headers are
    // unprepared and the handle is closed.
    ASSERT_EQ(service->waveInReset(in), MMSYSERR_NOERROR);
    for (auto &h : headers)
        EXPECT_EQ(service->waveInUnprepareHeader(in, &h->header, Size), MMSYSERR_NOERROR);
    EXPECT_EQ(service->waveInClose(in), MMSYSERR_NOERROR);
}

} // namespace
