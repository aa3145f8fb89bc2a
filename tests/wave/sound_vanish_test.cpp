// A sound server that goes away under open streams: the queued headers come back done, the
// next write, add or start fails, and all of that within a couple of seconds, so that a run
// ends with a message instead of waiting out its timeout. Each test kills its own private
// server (the "pulse_vanish" fixture's, never the one the other sound tests use) and starts a
// fresh one for the next.
#include "HeaderBuffer.h"
#include "StandardError.h"
#include "sound_support.h"
#include "wave/portaudio/PortAudioWaveService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t Size = sizeof(WAVEHDR);
// How soon a lost server must show; the engine's own wait gives up only after 25 seconds.
constexpr auto Noticed = 2s;

struct Stop
{
    const char *name;
    int signal;
};

class ServerVanishes : public ::testing::TestWithParam<Stop>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(sound::serverDir().empty())
            << "run this test as a client of the private server: scripts/pulse-fixture.sh run";
        if (!sound::serverRunning()) {
            ASSERT_TRUE(sound::restartServer()) << "no fresh server in " << sound::serverDir();
        }
        ::unsetenv("TAMRIX_AUDIO_VERBOSE");
        service = createPortAudioWaveService();
    }

    // A server stopped by a signal takes a moment to end; the next test must not mistake it
    // for a live one.
    void TearDown() override
    {
        if (stopped) {
            EXPECT_TRUE(sound::waitForServerEnd(5s)) << "the stopped server is still running";
        }
    }

    bool allDone() const
    {
        for (const auto &h : headers) {
            if (!h->done() || (h->flags() & WHDR_INQUEUE))
                return false;
        }
        return true;
    }

    std::unique_ptr<WaveService> service;
    std::vector<std::unique_ptr<HeaderBuffer>> headers;
    bool stopped = false;
};

TEST_P(ServerVanishes, QueuedHeadersComeBackAndTheNextCallsFail)
{
    const WAVEFORMATEX format = pcmFormat(2, 44100);
    HWAVEOUT out = 0;
    HWAVEIN in = 0;
    ASSERT_EQ(service->waveOutOpen(&out, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    ASSERT_EQ(service->waveInOpen(&in, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    // Four half seconds each way: far more than can finish before the server goes.
    const size_t bytes = 44100 / 2 * format.nBlockAlign;
    for (size_t i = 0; i < 8; ++i) {
        headers.push_back(std::make_unique<HeaderBuffer>(bytes));
        WAVEHDR *header = &headers.back()->header;
        if (i < 4) {
            ASSERT_EQ(service->waveOutPrepareHeader(out, header, Size), MMSYSERR_NOERROR);
            ASSERT_EQ(service->waveOutWrite(out, header, Size), MMSYSERR_NOERROR);
        } else {
            ASSERT_EQ(service->waveInPrepareHeader(in, header, Size), MMSYSERR_NOERROR);
            ASSERT_EQ(service->waveInAddBuffer(in, header, Size), MMSYSERR_NOERROR);
        }
    }
    ASSERT_EQ(service->waveInStart(in), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(allDone());

    auto took = std::chrono::steady_clock::duration::zero();
    // The sound libraries complain of the lost server from their own threads; not a word of it
    // reaches the terminal unless asked for (TAMRIX_AUDIO_VERBOSE).
    const std::string said = standardErrorOf([&] {
        ASSERT_EQ(::kill(sound::serverPid(), GetParam().signal), 0);
        stopped = true;
        const auto killed = std::chrono::steady_clock::now();
        while (!allDone() && std::chrono::steady_clock::now() - killed < Noticed)
            service->waitForCompletion(500ms);
        took = std::chrono::steady_clock::now() - killed;
    });
    EXPECT_EQ(said, "");
    std::cout << "[ " << GetParam().name << " ] every header back "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after the server was stopped" << std::endl;
    ASSERT_TRUE(allDone()) << "headers still queued " << Noticed.count() << " s later";

    HeaderBuffer more(bytes);
    ASSERT_EQ(service->waveOutPrepareHeader(out, &more.header, Size), MMSYSERR_NOERROR);
    EXPECT_NE(service->waveOutWrite(out, &more.header, Size), MMSYSERR_NOERROR);
    EXPECT_NE(service->waveInAddBuffer(in, &more.header, Size), MMSYSERR_NOERROR);
    EXPECT_NE(service->waveInStart(in), MMSYSERR_NOERROR);
    EXPECT_EQ(more.flags() & WHDR_INQUEUE, 0u) << "a refused header is not queued";

    // The engine can still let go of everything it holds.
    EXPECT_EQ(service->waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(service->waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(service->waveOutUnprepareHeader(out, &more.header, Size), MMSYSERR_NOERROR);
    for (size_t i = 0; i < headers.size(); ++i) {
        WAVEHDR *header = &headers[i]->header;
        EXPECT_EQ(i < 4 ? service->waveOutUnprepareHeader(out, header, Size)
                        : service->waveInUnprepareHeader(in, header, Size),
                  MMSYSERR_NOERROR);
    }
    EXPECT_EQ(service->waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(service->waveInClose(in), MMSYSERR_NOERROR);

    // With the server gone, opening again fails at once instead of hanging.
    const auto opening = std::chrono::steady_clock::now();
    EXPECT_NE(service->waveOutOpen(&out, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    EXPECT_NE(service->waveInOpen(&in, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - opening, Noticed);
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerVanishes,
                         ::testing::Values(Stop {"terminated", SIGTERM}, Stop {"killed", SIGKILL}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
