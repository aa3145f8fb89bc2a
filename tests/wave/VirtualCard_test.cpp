/*
 * Drives the virtual sound card through its waveOut and waveIn calls and checks result codes,
 * header flags and recorded samples. With manual pacing nothing plays or records until a test
 * calls advance() with a number of frames, so the expected bytes can be worked out exactly. The
 * usual path is to open a stream, prepare and queue headers, start or restart, advance, and then
 * reset before closing. Output is looped back to the input, which lets one test check both
 * directions. The last test selects the service through environment variables instead.
 */
#include "VirtualCardSupport.h"

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

// A stereo frame takes 4 bytes and a mono frame 2; the buffer sizes below are frame counts
// multiplied by these.
const WAVEFORMATEX Stereo44 = pcmFormat(2, 44100);
const WAVEFORMATEX Mono44 = pcmFormat(1, 44100);

VirtualConfig devices(bool in, bool out)
{
    VirtualConfig config;
    config.hasInput = in;
    config.hasOutput = out;
    return config;
}

TEST(VirtualCardDevices, CountsAndCapabilitiesFollowTheDeviceChoice)
{
    struct Case
    {
        bool in, out;
    };
    for (const Case c :
         {Case {true, true}, Case {true, false}, Case {false, true}, Case {false, false}}) {
        SCOPED_TRACE(std::string("in=") + (c.in ? "yes" : "no") + " out=" + (c.out ? "yes" : "no"));
        VirtualWaveService card(devices(c.in, c.out), VirtualDriver::Pacing::Manual);
        EXPECT_EQ(card.waveInGetNumDevs(), c.in ? 1u : 0u);
        EXPECT_EQ(card.waveOutGetNumDevs(), c.out ? 1u : 0u);
        WAVEINCAPS inCaps;
        WAVEOUTCAPS outCaps;
        EXPECT_EQ(card.waveInGetDevCapsA(0, &inCaps, sizeof inCaps),
                  c.in ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID);
        EXPECT_EQ(card.waveOutGetDevCapsA(WAVE_MAPPER, &outCaps, sizeof outCaps),
                  c.out ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID);
        HWAVEOUT out = 0;
        EXPECT_EQ(card.waveOutOpen(&out, WAVE_MAPPER, &Stereo44),
                  c.out ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID);
    }
}

TEST(VirtualCardDevices, CapabilityRecordDescribesTheCard)
{
    VirtualWaveService card({}, VirtualDriver::Pacing::Manual);
    WAVEOUTCAPS caps;
    // Filling the name with 'x' first means the comparison below holds only if the call writes the
    // terminating zero itself.
    std::memset(caps.szPname, 'x', sizeof caps.szPname);
    ASSERT_EQ(card.waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Virtual Sound Card");
    EXPECT_EQ(caps.wChannels, 2);
    EXPECT_EQ(caps.dwFormats, 0x4u | 0x8 | 0x40 | 0x80 | 0x400 | 0x800);

    WAVEINCAPS inCaps;
    // The card has one input, at index 0, so 1 is past the end. -2 must be refused too: not just
    // any negative number may pass as WAVE_MAPPER.
    EXPECT_EQ(card.waveInGetDevCapsA(1, &inCaps, sizeof inCaps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(card.waveInGetDevCapsA(-2, &inCaps, sizeof inCaps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(card.waveInGetDevCapsA(0, nullptr, sizeof inCaps), MMSYSERR_INVALPARAM);
    EXPECT_EQ(card.waveInGetDevCapsA(0, &inCaps, 4), MMSYSERR_INVALPARAM);
}

TEST(VirtualCardOpen, AcceptsSixteenBitPcmFormatsOnly)
{
    struct Case
    {
        const char *what;
        WAVEFORMATEX format;
        MMRESULT expected;
    };
    auto withTag = [](uint16_t tag) {
        WAVEFORMATEX f = pcmFormat(2, 44100);
        f.wFormatTag = tag;
        return f;
    };
    // Two channels of 16 bits need a block align of 4, so passing 2 gives a format that
    // contradicts itself while its other fields stay valid.
    auto withBlockAlign = [](uint16_t align) {
        WAVEFORMATEX f = pcmFormat(2, 44100);
        f.nBlockAlign = align;
        return f;
    };
    const Case cases[] = {
        {"mono 11025", pcmFormat(1, 11025), MMSYSERR_NOERROR},
        {"stereo 22050", pcmFormat(2, 22050), MMSYSERR_NOERROR},
        {"stereo 32000", pcmFormat(2, 32000), MMSYSERR_NOERROR},
        {"lowest rate", pcmFormat(1, 8000), MMSYSERR_NOERROR},
        {"highest rate", pcmFormat(2, 192000), MMSYSERR_NOERROR},
        {"8 bit", pcmFormat(1, 22050, 8), WAVERR_BADFORMAT},
        {"24 bit", pcmFormat(2, 44100, 24), WAVERR_BADFORMAT},
        {"three channels", pcmFormat(3, 44100), WAVERR_BADFORMAT},
        {"no channels", pcmFormat(0, 44100), WAVERR_BADFORMAT},
        {"rate too low", pcmFormat(2, 7999), WAVERR_BADFORMAT},
        {"rate too high", pcmFormat(2, 192001), WAVERR_BADFORMAT},
        {"float tag", withTag(3), WAVERR_BADFORMAT},
        {"block align", withBlockAlign(2), WAVERR_BADFORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new card, because a device left open by an earlier row would answer
        // with MMSYSERR_ALLOCATED. Both directions are opened on it with the same format, so the
        // shared rate cannot cause a refusal.
        VirtualWaveService card({}, VirtualDriver::Pacing::Manual);
        HWAVEOUT out = 0;
        HWAVEIN in = 0;
        EXPECT_EQ(card.waveOutOpen(&out, 0, &c.format), c.expected);
        EXPECT_EQ(card.waveInOpen(&in, 0, &c.format), c.expected);
    }
}

TEST(VirtualCardOpen, ErrorCodes)
{
    HandDrivenCard t;
    VirtualWaveService &card = t.card;
    HWAVEOUT out = 0;
    HWAVEIN in = 0;
    EXPECT_EQ(card.waveOutOpen(&out, 1, &Stereo44), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(card.waveInOpen(&in, -2, &Stereo44), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(card.waveOutOpen(nullptr, 0, &Stereo44), MMSYSERR_INVALPARAM);
    EXPECT_EQ(card.waveInOpen(&in, 0, nullptr), MMSYSERR_INVALPARAM);

    out = t.openOutput(Stereo44);
    HWAVEOUT second = 0;
    EXPECT_EQ(card.waveOutOpen(&second, 0, &Stereo44), MMSYSERR_ALLOCATED);
    // Only the rate differs from the open output. The mono input opened next is accepted beside
    // the stereo output, so the two directions must agree on the rate but not on the channel
    // count.
    const WAVEFORMATEX otherRate = pcmFormat(2, 22050);
    EXPECT_EQ(card.waveInOpen(&in, 0, &otherRate), WAVERR_BADFORMAT)
        << "both directions share one clock";
    in = t.openInput(Mono44);
    EXPECT_NE(in, out);

    HeaderBuffer &buffer = t.newBuffer(64);
    EXPECT_EQ(card.waveOutWrite(out, &buffer.header, HeaderSize), WAVERR_UNPREPARED);
    EXPECT_EQ(card.waveInAddBuffer(in, &buffer.header, HeaderSize), WAVERR_UNPREPARED);
    EXPECT_EQ(card.waveOutWrite(out, nullptr, HeaderSize), MMSYSERR_INVALPARAM);
    // The header is still unprepared here, yet the answer is the handle error, so the handle is
    // checked before the header.
    EXPECT_EQ(card.waveOutWrite(in, &buffer.header, HeaderSize), MMSYSERR_INVALHANDLE)
        << "an input handle is no output handle";
    EXPECT_EQ(card.waveInStart(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(card.waveOutPause(0), MMSYSERR_INVALHANDLE);

    // A queued header blocks both close and unprepare. Reset hands it back, after which unprepare
    // and then close succeed, which is the order a caller has to follow.
    t.write(out, buffer);
    EXPECT_EQ(card.waveOutClose(out), WAVERR_STILLPLAYING);
    EXPECT_EQ(card.waveOutUnprepareHeader(out, &buffer.header, HeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(card.waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveOutUnprepareHeader(out, &buffer.header, HeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveOutClose(out), MMSYSERR_NOERROR);

    EXPECT_EQ(card.waveOutReset(out), MMSYSERR_INVALHANDLE) << "closed";
    EXPECT_EQ(card.waveOutClose(out), MMSYSERR_INVALHANDLE);
    // A count can still be asked for with a closed handle and reads as 0.
    EXPECT_EQ(card.underrunCount(out), 0u);
    EXPECT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(card.waveInStop(in), MMSYSERR_INVALHANDLE);
}

TEST(VirtualCardOpen, HalfDuplexRefusesTheSecondDirection)
{
    VirtualConfig config;
    config.halfDuplex = true;
    HandDrivenCard t(config);
    HWAVEOUT out = t.openOutput(Stereo44);
    HWAVEIN in = 0;
    EXPECT_EQ(t.card.waveInOpen(&in, WAVE_MAPPER, &Stereo44), MMSYSERR_ALLOCATED);
    ASSERT_EQ(t.card.waveOutClose(out), MMSYSERR_NOERROR);
    in = t.openInput(Stereo44);
    EXPECT_EQ(t.card.waveOutOpen(&out, WAVE_MAPPER, &Stereo44), MMSYSERR_ALLOCATED);
    ASSERT_EQ(t.card.waveInClose(in), MMSYSERR_NOERROR);
    // The check is inside the helper, which expects the open to succeed now that the input is
    // closed.
    t.openOutput(Stereo44);
}

// The engine's start sequence (pause, write, start, restart) on a loopback card: what the
// output plays is recorded exactly `latency` frames later.
TEST(VirtualCardLoopback, InputHearsTheOutputExactlyLatencyFramesLater)
{
    // A latency of 5000 is longer than the 3000 frames played, so the output has finished before
    // its first frame reaches the input.
    for (uint32_t latency : {0u, 1u, 333u, 5000u}) {
        SCOPED_TRACE("latency " + std::to_string(latency));
        VirtualConfig config;
        config.latencyFrames = latency;
        HandDrivenCard t(config);
        const HWAVEOUT out = t.openOutput(Stereo44);
        const HWAVEIN in = t.openInput(Stereo44);
        constexpr size_t Frames = 3000;
        HeaderBuffer &played = t.newBuffer(Frames * 4);
        played.fillRamp(1);
        HeaderBuffer &recorded = t.newBuffer((Frames + latency) * 4);
        t.add(in, recorded);
        ASSERT_EQ(t.card.waveOutPause(out), MMSYSERR_NOERROR);
        t.write(out, played);
        t.card.advance(100); // paused: plays nothing, records nothing
        // The input starts while the output is still paused, so both begin with the same advance.
        // Output frame 0 then lands at input frame `latency`; starting the input after some output
        // had played would shift the recording.
        ASSERT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
        ASSERT_EQ(t.card.waveOutRestart(out), MMSYSERR_NOERROR);
        t.card.advance(Frames + latency);

        ASSERT_TRUE(played.done());
        ASSERT_TRUE(recorded.done());
        const auto samples = recorded.samples((Frames + latency) * 2);
        // The recording opens with `latency` silent stereo frames, two samples each, followed by
        // the ramp from 1 to 6000. For latency 333 that is 666 zeros before the 1.
        std::vector<int16_t> expected(latency * 2, 0);
        for (size_t i = 0; i < Frames * 2; ++i)
            expected.push_back(static_cast<int16_t>(1 + i));
        EXPECT_EQ(samples, expected);
    }
}

TEST(VirtualCardLoopback, ChannelsMeetAcrossMonoAndStereo)
{
    // Relies on the default configuration having no latency, since the 3 frames played are
    // expected in the same 3 frames recorded.
    HandDrivenCard t;
    const HWAVEOUT out = t.openOutput(Mono44);
    const HWAVEIN in = t.openInput(Stereo44);
    HeaderBuffer &played = t.newBuffer(3 * 2);
    played.fillRamp(7);
    HeaderBuffer &recorded = t.newBuffer(3 * 4);
    t.add(in, recorded);
    ASSERT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
    t.write(out, played);
    t.card.advance(3);
    EXPECT_EQ(recorded.samples(6), (std::vector<int16_t> {7, 7, 8, 8, 9, 9}))
        << "mono output is heard on both sides";

    // Each direction can be open only once, so both streams are closed before they are reopened
    // with the channel counts swapped.
    ASSERT_EQ(t.card.waveInReset(in), MMSYSERR_NOERROR);
    ASSERT_EQ(t.card.waveOutUnprepareHeader(out, &played.header, HeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(t.card.waveInUnprepareHeader(in, &recorded.header, HeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(t.card.waveOutClose(out), MMSYSERR_NOERROR);
    ASSERT_EQ(t.card.waveInClose(in), MMSYSERR_NOERROR);

    const HWAVEOUT stereoOut = t.openOutput(Stereo44);
    const HWAVEIN monoIn = t.openInput(Mono44);
    HeaderBuffer &stereo = t.newBuffer(2 * 4);
    stereo.fillRamp(20); // left 20, 22; right 21, 23
    HeaderBuffer &mono = t.newBuffer(2 * 2);
    t.add(monoIn, mono);
    ASSERT_EQ(t.card.waveInStart(monoIn), MMSYSERR_NOERROR);
    t.write(stereoOut, stereo);
    t.card.advance(2);
    EXPECT_EQ(mono.samples(2), (std::vector<int16_t> {20, 22}))
        << "a mono input hears the left side";
}

TEST(VirtualCardStreams, OutputUnderrunsAndInputOverrunsAreCounted)
{
    HandDrivenCard t;
    const HWAVEOUT out = t.openOutput(Mono44);
    const HWAVEIN in = t.openInput(Mono44);
    t.card.advance(500);
    EXPECT_EQ(t.card.underrunCount(out), 0u);
    EXPECT_EQ(t.card.overrunCount(in), 0u) << "not started";

    // Each buffer holds 100 mono frames, so an advance of 500 plays it and then runs dry for 400.
    // That counts as one underrun however long it lasts, and the second buffer brings the count to
    // 2.
    HeaderBuffer &a = t.newBuffer(200), &b = t.newBuffer(200);
    t.write(out, a);
    t.card.advance(500);
    EXPECT_EQ(t.card.underrunCount(out), 1u);
    t.write(out, b);
    t.card.advance(500);
    EXPECT_EQ(t.card.underrunCount(out), 2u);

    ASSERT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
    t.card.advance(10);
    EXPECT_EQ(t.card.overrunCount(in), 1u);
}

TEST(VirtualCardStreams, StopAndResetHandBackPartialInput)
{
    HandDrivenCard t;
    const HWAVEIN in = t.openInput(Mono44);
    // 100 bytes are 50 mono frames. Advancing 60 fills a and puts 10 frames, or 20 bytes, into b;
    // stop returns both and leaves the empty c queued.
    HeaderBuffer &a = t.newBuffer(100), &b = t.newBuffer(100), &c = t.newBuffer(100);
    for (HeaderBuffer *h : {&a, &b, &c})
        t.add(in, *h);
    ASSERT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
    t.card.advance(60); // fills a and 10 frames of b
    ASSERT_EQ(t.card.waveInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(a.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(a.recorded(), 100u);
    EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(b.recorded(), 20u);
    EXPECT_EQ(c.flags(), WHDR_PREPARED | WHDR_INQUEUE);

    t.card.advance(60);
    EXPECT_EQ(c.recorded(), 0u) << "stopped";
    ASSERT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
    // Five frames put 10 bytes into c, which stays queued and makes the close fail until reset
    // returns it partly filled.
    t.card.advance(5);
    EXPECT_EQ(t.card.waveInClose(in), WAVERR_STILLPLAYING);
    ASSERT_EQ(t.card.waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(c.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(c.recorded(), 10u);
    EXPECT_EQ(t.card.waveInClose(in), MMSYSERR_NOERROR);
}

TEST(VirtualCardStreams, PauseHoldsTheOutputAndResetReturnsEverything)
{
    HandDrivenCard t;
    const HWAVEOUT out = t.openOutput(Mono44);
    HeaderBuffer &a = t.newBuffer(100), &b = t.newBuffer(100);
    t.write(out, a);
    t.write(out, b);
    ASSERT_EQ(t.card.waveOutPause(out), MMSYSERR_NOERROR);
    t.card.advance(1000);
    EXPECT_EQ(a.flags(), WHDR_PREPARED | WHDR_INQUEUE);
    ASSERT_EQ(t.card.waveOutRestart(out), MMSYSERR_NOERROR);
    // Exactly the 50 frames of a. It comes back at its last frame, while b stays queued with
    // nothing played.
    t.card.advance(50);
    EXPECT_EQ(a.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_INQUEUE);
    // Takes the completion raised by a, so the one seen after the reset can only come from the
    // reset.
    EXPECT_TRUE(t.card.waitForCompletion(0ms));
    ASSERT_EQ(t.card.waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_TRUE(t.card.waitForCompletion(0ms)) << "a reset counts as a completion";
    EXPECT_FALSE(t.card.waitForCompletion(0ms));
}

TEST(VirtualCardStreams, UnpluggedCardFailsItsStreams)
{
    HandDrivenCard t;
    const HWAVEOUT out = t.openOutput(Stereo44);
    const HWAVEIN in = t.openInput(Stereo44);
    HeaderBuffer &played = t.newBuffer(400), &recorded = t.newBuffer(400);
    t.write(out, played);
    t.add(in, recorded);
    ASSERT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
    t.card.advance(10);

    t.card.unplug();
    EXPECT_TRUE(played.done());
    EXPECT_TRUE(recorded.done());
    EXPECT_EQ(recorded.recorded(), 40u);
    EXPECT_TRUE(t.card.waitForCompletion(0ms));
    // The header came back still prepared, so this refusal is about the missing card. The streams
    // stay open but take no new work.
    EXPECT_EQ(t.card.waveOutWrite(out, &played.header, HeaderSize), MMSYSERR_NODRIVER);
    EXPECT_EQ(t.card.waveInAddBuffer(in, &recorded.header, HeaderSize), MMSYSERR_NODRIVER);
    EXPECT_EQ(t.card.waveInStart(in), MMSYSERR_NODRIVER);
    EXPECT_EQ(t.card.waveOutGetNumDevs(), 0u);
    HWAVEOUT again = 0;
    EXPECT_EQ(t.card.waveOutOpen(&again, WAVE_MAPPER, &Stereo44), MMSYSERR_BADDEVICEID);

    // Handles outlive the card: reset, unprepare and close still succeed, so a program can clean
    // up in its normal order. The recorded header is left prepared, and the input closes all the
    // same because nothing is queued.
    EXPECT_EQ(t.card.waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(t.card.waveOutUnprepareHeader(out, &played.header, HeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(t.card.waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(t.card.waveInClose(in), MMSYSERR_NOERROR);
}

} // namespace

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv
{
public:
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // survive the change. The name is kept only as a pointer, so it must outlive this object, as a
    // literal does.
    ScopedEnv(const char *name, const char *value)
        : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        // An empty optional means the variable did not exist, and it is then removed again. A
        // variable that was set but empty is restored as empty.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

TEST(WaveServiceFactory, AudioVariableChoosesTheVirtualCardOrNothing)
{
    // Stays set through both blocks, while the inner variable is put back at the end of each. With
    // "none" there is no input although this asks for one.
    ScopedEnv devices("TAMRIX_VIRTUAL_DEVICES", "in");
    {
        ScopedEnv audio("TAMRIX_AUDIO", "virtual");
        const auto service = WaveService::create();
        EXPECT_EQ(service->waveInGetNumDevs(), 1u);
        EXPECT_EQ(service->waveOutGetNumDevs(), 0u) << "the card's own variables apply";
    }
    {
        ScopedEnv audio("TAMRIX_AUDIO", "none");
        // The result is still a usable service object: it reports no devices and refuses an open
        // with MMSYSERR_BADDEVICEID, so callers need no special case.
        const auto service = WaveService::create();
        EXPECT_EQ(service->waveInGetNumDevs(), 0u);
        EXPECT_EQ(service->waveOutGetNumDevs(), 0u);
        HWAVEIN in = 0;
        const WAVEFORMATEX format = pcmFormat(2, 44100);
        EXPECT_EQ(service->waveInOpen(&in, WAVE_MAPPER, &format), MMSYSERR_BADDEVICEID);
    }
}

} // namespace
