// A tone played through waveOutWrite on the private PulseAudio server comes back through the
// null sink's monitor, recorded with waveInAddBuffer: at its level, on its channel, without
// gaps. The streams start as the engine starts an overdub (output paused and primed, input
// started, output restarted), so the onset of the tone in the recording is the round-trip
// delay an overdub sees; the test prints it.
//
// A run in which the machine held up the audio thread so long that the device itself ran dry
// (PortAudio reports it) has gaps that say nothing about the service; such a run is repeated.
#include "HeaderBuffer.h"
#include "sound_support.h"
#include "wave/portaudio/PortAudioWaveService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t Size = sizeof(WAVEHDR);
constexpr double Amplitude = 16384; // half of full scale
constexpr double ToneSeconds = 1.0;
constexpr double RecordSeconds = 1.6;
constexpr size_t HeaderCount = 8;
constexpr double HeaderSeconds = 0.031;
constexpr int Attempts = 5;
// Left and right play their own frequencies so that the channels can be told apart.
constexpr double Frequencies[2] = {1000, 1500};

struct LoopbackCase
{
    const char *name;
    uint16_t channels;
    uint16_t bits;
};

using Headers = std::vector<std::unique_ptr<HeaderBuffer>>;

class ToneLoopback : public ::testing::TestWithParam<LoopbackCase>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(sound::serverDir().empty())
            << "run this test as a client of the private server: scripts/pulse-fixture.sh run";
        format = pcmFormat(GetParam().channels, 44100, GetParam().bits);
        headerFrames = size_t(format.nSamplesPerSec * HeaderSeconds);
        toneFrames = size_t(format.nSamplesPerSec * ToneSeconds);
        recordFrames = size_t(format.nSamplesPerSec * RecordSeconds);
    }

    // The next header's worth of the tone, interleaved and in the format's sample width.
    void fillTone(HeaderBuffer &buffer)
    {
        const size_t frames = std::min(headerFrames, toneFrames - framesWritten);
        std::vector<std::vector<int16_t>> channels;
        for (uint16_t c = 0; c < format.nChannels; ++c)
            channels.push_back(sound::sine(frames, format.nSamplesPerSec, Frequencies[c], Amplitude,
                                           framesWritten));
        for (size_t f = 0; f < frames; ++f) {
            for (uint16_t c = 0; c < format.nChannels; ++c) {
                char *at
                    = buffer.data.data() + (f * format.nChannels + c) * format.wBitsPerSample / 8;
                if (format.wBitsPerSample == 8)
                    *at = static_cast<char>((channels[c][f] >> 8) + 128);
                else
                    std::memcpy(at, &channels[c][f], 2);
            }
        }
        buffer.header.dwBufferLength = uint32_t(frames * format.nBlockAlign);
        framesWritten += frames;
    }

    void keep(const HeaderBuffer &buffer)
    {
        const size_t samples = buffer.recorded() / (format.wBitsPerSample / 8);
        for (size_t i = 0; i < samples; ++i) {
            const char *at = buffer.data.data() + i * format.wBitsPerSample / 8;
            int16_t sample;
            if (format.wBitsPerSample == 8) {
                sample = static_cast<int16_t>((static_cast<unsigned char>(*at) - 128) * 256);
            } else {
                std::memcpy(&sample, at, 2);
            }
            recording[i % format.nChannels].push_back(sample);
        }
    }

    void playAndRecord(PortAudioWaveService &service);

    WAVEFORMATEX format;
    size_t headerFrames = 0;
    size_t toneFrames = 0;
    size_t recordFrames = 0;
    size_t framesWritten = 0;
    std::vector<int16_t> recording[2];
    uint64_t underruns = 0;
    uint64_t deviceXruns = 0;
};

void ToneLoopback::playAndRecord(PortAudioWaveService &service)
{
    framesWritten = 0;
    recording[0].clear();
    recording[1].clear();
    HWAVEOUT out = 0;
    HWAVEIN in = 0;
    ASSERT_EQ(service.waveOutOpen(&out, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    ASSERT_EQ(service.waveInOpen(&in, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
    Headers outputs;
    Headers inputs;
    const size_t bytes = headerFrames * format.nBlockAlign;
    for (size_t i = 0; i < HeaderCount; ++i) {
        outputs.push_back(std::make_unique<HeaderBuffer>(bytes));
        inputs.push_back(std::make_unique<HeaderBuffer>(bytes));
        ASSERT_EQ(service.waveOutPrepareHeader(out, &outputs.back()->header, Size), 0);
        ASSERT_EQ(service.waveInPrepareHeader(in, &inputs.back()->header, Size), 0);
    }

    ASSERT_EQ(service.waveOutPause(out), MMSYSERR_NOERROR);
    for (auto &h : outputs) {
        fillTone(*h);
        ASSERT_EQ(service.waveOutWrite(out, &h->header, Size), MMSYSERR_NOERROR);
    }
    for (auto &h : inputs)
        ASSERT_EQ(service.waveInAddBuffer(in, &h->header, Size), MMSYSERR_NOERROR);
    ASSERT_EQ(service.waveInStart(in), MMSYSERR_NOERROR);
    ASSERT_EQ(service.waveOutRestart(out), MMSYSERR_NOERROR);

    size_t nextOut = 0;
    size_t nextIn = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (recording[0].size() < recordFrames) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the streams stopped moving";
        service.waitForCompletion(100ms);
        while (framesWritten < toneFrames && outputs[nextOut]->done()) {
            fillTone(*outputs[nextOut]);
            ASSERT_EQ(service.waveOutWrite(out, &outputs[nextOut]->header, Size), 0);
            nextOut = (nextOut + 1) % HeaderCount;
        }
        while (inputs[nextIn]->done() && recording[0].size() < recordFrames) {
            keep(*inputs[nextIn]);
            ASSERT_EQ(service.waveInAddBuffer(in, &inputs[nextIn]->header, Size), 0);
            nextIn = (nextIn + 1) % HeaderCount;
        }
    }
    // The output ran dry once, after the tone; more means a gap inside it.
    underruns = service.underrunCount(out);
    deviceXruns = service.deviceXrunCount(out) + service.deviceXrunCount(in);

    EXPECT_EQ(service.waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(service.waveInReset(in), MMSYSERR_NOERROR);
    for (size_t i = 0; i < HeaderCount; ++i) {
        EXPECT_EQ(service.waveOutUnprepareHeader(out, &outputs[i]->header, Size), 0);
        EXPECT_EQ(service.waveInUnprepareHeader(in, &inputs[i]->header, Size), 0);
    }
    EXPECT_EQ(service.waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(service.waveInClose(in), MMSYSERR_NOERROR);
}

TEST_P(ToneLoopback, ComesBackAtItsLevelOnItsChannelWithoutGaps)
{
    PortAudioWaveService service;
    for (int attempt = 1;; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(playAndRecord(service));
        if (deviceXruns == 0)
            break;
        std::cout << "[ " << GetParam().name << " ] attempt " << attempt << ": the device ran dry "
                  << deviceXruns << " times while the machine was busy" << std::endl;
        ASSERT_LT(attempt, Attempts) << "the machine held up the audio thread in every attempt";
    }

    const double rate = format.nSamplesPerSec;
    const std::vector<int16_t> &left = recording[0];
    const size_t start = sound::onset(left, int(Amplitude / 4));
    ASSERT_LT(start + toneFrames, left.size()) << "no whole tone in the recording";
    std::cout << "[ " << GetParam().name << " ] round-trip delay " << 1000.0 * double(start) / rate
              << " ms (" << start << " frames), underruns " << underruns << std::endl;

    // Leave out the edges, where the tone starts and ends.
    const size_t margin = size_t(rate * 0.05);
    for (uint16_t c = 0; c < format.nChannels; ++c) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        const std::span<const int16_t> tone(recording[c].data() + start, toneFrames);
        const auto steady = tone.subspan(margin, toneFrames - 2 * margin);
        EXPECT_NEAR(sound::amplitudeAt(steady, rate, Frequencies[c]), Amplitude, Amplitude * 0.12);
        for (const double other : {500.0, Frequencies[1 - c], 3000.0})
            EXPECT_LT(sound::amplitudeAt(steady, rate, other), Amplitude / 100) << other << " Hz";

        // Every 5 ms of the tone holds it at its level: a gap between headers would not.
        const size_t window = size_t(rate * 0.005);
        for (size_t at = 0; at + window <= tone.size(); at += window) {
            const double level = sound::rms(tone.subspan(at, window)) / (Amplitude / std::sqrt(2));
            ASSERT_GT(level, 0.85) << "gap at " << 1000.0 * double(at) / rate << " ms";
            ASSERT_LT(level, 1.15) << "burst at " << 1000.0 * double(at) / rate << " ms";
        }
    }
    EXPECT_LE(underruns, 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, ToneLoopback,
                         ::testing::Values(LoopbackCase {"mono16", 1, 16},
                                           LoopbackCase {"stereo16", 2, 16},
                                           LoopbackCase {"mono8", 1, 8}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
