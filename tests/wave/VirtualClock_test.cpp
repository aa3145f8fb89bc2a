/*
 * Runs VirtualWaveService on its own clock, at eight times real time where sound flows, and checks
 * that headers circulate: written or added, returned, used again. The playback test ends by
 * reading back the WAV file the card wrote, so a lost, repeated or reordered buffer shows as a
 * wrong sample. Both streaming tests block in waitForCompletion through waitUntilReturned, so they
 * also depend on finished headers waking the waiter.
 */
#include "VirtualCardSupport.h"
#include "wave/virtual/WavFile.h"

#include <filesystem>
#include <unistd.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr auto Patience = 20s; // far beyond any buffer's length: only a lost wake runs into it

// Sleeps in waitForCompletion until `header` is out of the device's hands.
::testing::AssertionResult waitUntilReturned(WaveService &card, const HeaderBuffer &buffer)
{
    const auto give_up = std::chrono::steady_clock::now() + Patience;
    // waitForCompletion does not say which header came back, so the flag is read again after each
    // wake. A header that was never queued passes at once, which lets the first eight rounds use
    // the same call.
    while (buffer.flags() & WHDR_INQUEUE) {
        // The flag is tested before the time, so a late header still counts. One wait may itself
        // last Patience, so a failure can take about 40 s to show.
        if (std::chrono::steady_clock::now() > give_up)
            return ::testing::AssertionFailure() << "a header never came back";
        card.waitForCompletion(Patience);
    }
    return ::testing::AssertionSuccess();
}

// The clock-paced card, fed the way the playback run feeds it: all headers prepared, the
// output paused while the first is written, then each header written again as soon as it
// comes back. Runs faster than real time.
TEST(VirtualCardClock, PlaybackLoopGetsEveryBufferBackAndTheFileHoldsThemAll)
{
    const fs::path file
        = fs::temp_directory_path() / ("tamrix-clock-" + std::to_string(getpid()) + ".wav");
    VirtualConfig config;
    config.speed = 8;
    config.outputFile = file.string();
    constexpr int Buffers = 8, Rounds = 40, Frames = 1024;
    {
        // The card has its own block so that it is closed and destroyed before the file is read.
        VirtualWaveService card(config);
        HWAVEOUT out = 0;
        const WAVEFORMATEX format = pcmFormat(2, 44100);
        ASSERT_EQ(card.waveOutOpen(&out, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
        std::vector<std::unique_ptr<HeaderBuffer>> headers;
        for (int i = 0; i < Buffers; ++i) {
            headers.push_back(std::make_unique<HeaderBuffer>(Frames * 4));
            ASSERT_EQ(card.waveOutPrepareHeader(out, &headers.back()->header, HeaderSize),
                      MMSYSERR_NOERROR);
        }
        ASSERT_EQ(card.waveOutPause(out), MMSYSERR_NOERROR);
        for (int round = 0; round < Rounds; ++round) {
            HeaderBuffer &buffer = *headers[round % Buffers];
            ASSERT_TRUE(waitUntilReturned(card, buffer)) << "round " << round;
            // Each round takes up the ramp where the last one stopped, 2048 samples further on.
            // Round 16 would start at 32768 and wraps to -32768, as the index does in the final
            // comparison.
            buffer.fillRamp(static_cast<int16_t>(round * Frames * 2));
            ASSERT_EQ(card.waveOutWrite(out, &buffer.header, HeaderSize), MMSYSERR_NOERROR);
            if (round == 0) {
                ASSERT_EQ(card.waveOutRestart(out), MMSYSERR_NOERROR);
            }
        }
        for (auto &buffer : headers) {
            ASSERT_TRUE(waitUntilReturned(card, *buffer));
            EXPECT_EQ(buffer->flags(), WHDR_PREPARED | WHDR_DONE);
        }
        ASSERT_EQ(card.waveOutReset(out), MMSYSERR_NOERROR);
        for (auto &buffer : headers)
            ASSERT_EQ(card.waveOutUnprepareHeader(out, &buffer->header, HeaderSize),
                      MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveOutClose(out), MMSYSERR_NOERROR);
    }
    std::string error;
    const auto sound = readWav(file.string(), error);
    fs::remove(file);
    ASSERT_TRUE(sound) << error;
    ASSERT_EQ(sound->samples.size(), size_t {Rounds * Frames * 2});
    for (size_t i = 0; i < sound->samples.size(); ++i)
        ASSERT_EQ(sound->samples[i], static_cast<int16_t>(i)) << "sample " << i;
}

TEST(VirtualCardClock, RecordingComesBackBufferByBuffer)
{
    VirtualConfig config;
    config.speed = 8;
    config.input = VirtualConfig::Input::Tone;
    config.toneLeftHz = 1000;
    config.toneRightHz = 2000;
    VirtualWaveService card(config);
    HWAVEIN in = 0;
    const WAVEFORMATEX format = pcmFormat(1, 32000);
    ASSERT_EQ(card.waveInOpen(&in, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    std::vector<std::unique_ptr<HeaderBuffer>> headers;
    for (int i = 0; i < 4; ++i) {
        // 1600 bytes are 800 mono frames of 16 bits, 25 ms at 32000 Hz.
        headers.push_back(std::make_unique<HeaderBuffer>(1600));
        ASSERT_EQ(card.waveInPrepareHeader(in, &headers.back()->header, HeaderSize),
                  MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveInAddBuffer(in, &headers.back()->header, HeaderSize), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(card.waveInStart(in), MMSYSERR_NOERROR);
    for (int round = 0; round < 20; ++round) {
        HeaderBuffer &buffer = *headers[round % 4];
        ASSERT_TRUE(waitUntilReturned(card, buffer)) << "round " << round;
        EXPECT_EQ(buffer.recorded(), 1600u);
        ASSERT_EQ(card.waveInAddBuffer(in, &buffer.header, HeaderSize), MMSYSERR_NOERROR);
    }
    // Each header was added again right after its check, so the reset has to hand back whichever
    // of the four are still queued.
    ASSERT_EQ(card.waveInReset(in), MMSYSERR_NOERROR);
    for (auto &buffer : headers)
        EXPECT_TRUE(buffer->done());
    ASSERT_EQ(card.waveInClose(in), MMSYSERR_NOERROR);
}

TEST(VirtualCardClock, WaitSleepsUntilTheTimeoutWhenNothingIsPlaying)
{
    VirtualWaveService card({});
    HWAVEOUT out = 0;
    const WAVEFORMATEX format = pcmFormat(2, 44100);
    ASSERT_EQ(card.waveOutOpen(&out, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    // No header was written, so there is nothing to complete and the wait has to report false.
    EXPECT_FALSE(card.waitForCompletion(20ms));
    ASSERT_EQ(card.waveOutClose(out), MMSYSERR_NOERROR);
}

} // namespace
