#pragma once

// What the tests of the engine's runs (play, record, overdub, mixdown, the device check) share:
// a host whose yield sleeps on the wave service, the virtual sound card set up from the
// environment, a wave service that fails a chosen call, recordings built from known samples,
// and a plain-loop reference of the mix.

#include "engine/OvWaveMultitrack.h"
#include "wave/virtual/VirtualWaveService.h"
#include "wave/virtual/WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace runtest {

// A host as the program's window would be, without the window: yield lets the test act (onYield)
// and then sleeps on the wave service until a buffer completes or maxSleep passes. The coarse
// clock follows real time, one tick per tickPeriod (5 s as in the program; tests that provoke a
// timeout shorten it).
class RunHost : public EngineHost
{
public:
    explicit RunHost(WaveService *service = nullptr)
        : service(service)
    {
    }

    void yield(std::chrono::milliseconds maxSleep) override
    {
        ++yields;
        if (onYield) {
            onYield();
        }
        if (service != nullptr) {
            service->waitForCompletion(maxSleep);
        } else {
            std::this_thread::sleep_for(maxSleep);
        }
    }
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        messages.push_back(text);
        return MessageResult::Ok;
    }
    void remark(const std::string &text) override { remarks.push_back(text); }
    int clockTicks() const override
    {
        return ticksAtReset + int((std::chrono::steady_clock::now() - resetAt) / tickPeriod);
    }
    void setClockTicks(int ticks) override
    {
        ticksAtReset = ticks;
        resetAt = std::chrono::steady_clock::now();
    }

    WaveService *service;
    std::function<void()> onYield;
    std::vector<std::string> messages;
    std::vector<std::string> remarks;
    int yields = 0;
    std::chrono::milliseconds tickPeriod {5000};

private:
    int ticksAtReset = 0;
    std::chrono::steady_clock::time_point resetAt = std::chrono::steady_clock::now();
};

// Sets TAMRIX_VIRTUAL_* variables for the life of the object and makes a card from them, the way
// the program does at start. Variables not given are unset, so one test cannot leak into the next.
// A hand-driven card (Pacing::Manual) moves only when the test calls card->advance, so what it
// plays and records lines up with the run to the frame.
class VirtualCard
{
public:
    explicit VirtualCard(const std::map<std::string, std::string> &variables = {},
                         VirtualDriver::Pacing pacing = VirtualDriver::Pacing::Clock)
    {
        for (const char *name :
             {"TAMRIX_VIRTUAL_DEVICES", "TAMRIX_VIRTUAL_DUPLEX", "TAMRIX_VIRTUAL_INPUT",
              "TAMRIX_VIRTUAL_LATENCY", "TAMRIX_VIRTUAL_SPEED", "TAMRIX_VIRTUAL_OUTPUT",
              "TAMRIX_VIRTUAL_EXTRA_DELAY", "TAMRIX_VIRTUAL_WANDER"}) {
            ::unsetenv(name);
        }
        for (const auto &[name, value] : variables) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::ostringstream warnings;
        card = std::make_unique<VirtualWaveService>(VirtualConfig::fromEnvironment(warnings),
                                                    pacing);
        EXPECT_EQ(warnings.str(), "") << "the test set a variable the card does not take";
    }

    // Drops the card, which finishes the file it records the output into.
    void close() { card.reset(); }

    std::unique_ptr<VirtualWaveService> card;
};

// A wave service in front of another that fails chosen calls, and counts what is open, so a test
// can show that a run left no device open and no header prepared on whatever path it took.
class FailingWaveService : public WaveService
{
public:
    explicit FailingWaveService(WaveService &inner)
        : inner_(inner)
    {
    }

    // The occurrence-th call (from 1) of `name` answers rc without reaching the card; 0 fails
    // every call of that name.
    void failCall(const std::string &name, int occurrence, MMRESULT rc)
    {
        failures_[name] = {occurrence, rc};
    }
    // Runs before the given call reaches the card (before its failure, if it fails).
    void beforeCall(const std::string &name, std::function<void()> action)
    {
        actions_[name] = std::move(action);
    }

    int calls(const std::string &name) const
    {
        const auto found = counts_.find(name);
        return found == counts_.end() ? 0 : found->second;
    }
    int openOutputs() const { return int(outputs_.size()); }
    int openInputs() const { return int(inputs_.size()); }
    // Headers prepared on a device that is still open: closing a device lets go of its headers.
    int preparedHeaders() const { return int(preparedOut_.size() + preparedIn_.size()); }
    // The calls in the order made.
    std::vector<std::string> log;

    uint32_t waveInGetNumDevs() override { return inner_.waveInGetNumDevs(); }
    uint32_t waveOutGetNumDevs() override { return inner_.waveOutGetNumDevs(); }
    MMRESULT waveInGetDevCapsA(int id, WAVEINCAPS *caps, uint32_t size) override
    {
        return inner_.waveInGetDevCapsA(id, caps, size);
    }
    MMRESULT waveOutGetDevCapsA(int id, WAVEOUTCAPS *caps, uint32_t size) override
    {
        return inner_.waveOutGetDevCapsA(id, caps, size);
    }

    MMRESULT waveOutOpen(HWAVEOUT *handle, int id, const WAVEFORMATEX *format) override
    {
        return call("waveOutOpen", [&] {
            const MMRESULT rc = inner_.waveOutOpen(handle, id, format);
            if (rc == MMSYSERR_NOERROR) {
                outputs_.insert(*handle);
            }
            return rc;
        });
    }
    MMRESULT waveOutPrepareHeader(HWAVEOUT h, WAVEHDR *header, uint32_t size) override
    {
        return call("waveOutPrepareHeader", [&] {
            return prepare(preparedOut_, header,
                           [&] { return inner_.waveOutPrepareHeader(h, header, size); });
        });
    }
    MMRESULT waveOutWrite(HWAVEOUT h, WAVEHDR *header, uint32_t size) override
    {
        return call("waveOutWrite", [&] { return inner_.waveOutWrite(h, header, size); });
    }
    MMRESULT waveOutPause(HWAVEOUT h) override
    {
        return call("waveOutPause", [&] { return inner_.waveOutPause(h); });
    }
    MMRESULT waveOutRestart(HWAVEOUT h) override
    {
        return call("waveOutRestart", [&] { return inner_.waveOutRestart(h); });
    }
    MMRESULT waveOutReset(HWAVEOUT h) override
    {
        return call("waveOutReset", [&] { return inner_.waveOutReset(h); });
    }
    MMRESULT waveOutUnprepareHeader(HWAVEOUT h, WAVEHDR *header, uint32_t size) override
    {
        return call("waveOutUnprepareHeader", [&] {
            return unprepare(preparedOut_, header,
                             [&] { return inner_.waveOutUnprepareHeader(h, header, size); });
        });
    }
    bool setOutputMix(HWAVEOUT h, OutputMix *mix) override { return inner_.setOutputMix(h, mix); }
    bool setInputTap(HWAVEIN h, InputTap *tap) override { return inner_.setInputTap(h, tap); }
    MMRESULT waveOutClose(HWAVEOUT h) override
    {
        return call("waveOutClose", [&] {
            const MMRESULT rc = inner_.waveOutClose(h);
            if (rc == MMSYSERR_NOERROR) {
                outputs_.erase(h);
                preparedOut_.clear();
            }
            return rc;
        });
    }

    MMRESULT waveInOpen(HWAVEIN *handle, int id, const WAVEFORMATEX *format) override
    {
        return call("waveInOpen", [&] {
            const MMRESULT rc = inner_.waveInOpen(handle, id, format);
            if (rc == MMSYSERR_NOERROR) {
                inputs_.insert(*handle);
            }
            return rc;
        });
    }
    MMRESULT waveInPrepareHeader(HWAVEIN h, WAVEHDR *header, uint32_t size) override
    {
        return call("waveInPrepareHeader", [&] {
            return prepare(preparedIn_, header,
                           [&] { return inner_.waveInPrepareHeader(h, header, size); });
        });
    }
    MMRESULT waveInAddBuffer(HWAVEIN h, WAVEHDR *header, uint32_t size) override
    {
        return call("waveInAddBuffer", [&] { return inner_.waveInAddBuffer(h, header, size); });
    }
    MMRESULT waveInStart(HWAVEIN h) override
    {
        return call("waveInStart", [&] { return inner_.waveInStart(h); });
    }
    MMRESULT waveInStop(HWAVEIN h) override
    {
        return call("waveInStop", [&] { return inner_.waveInStop(h); });
    }
    MMRESULT waveInReset(HWAVEIN h) override
    {
        return call("waveInReset", [&] { return inner_.waveInReset(h); });
    }
    MMRESULT waveInUnprepareHeader(HWAVEIN h, WAVEHDR *header, uint32_t size) override
    {
        return call("waveInUnprepareHeader", [&] {
            return unprepare(preparedIn_, header,
                             [&] { return inner_.waveInUnprepareHeader(h, header, size); });
        });
    }
    MMRESULT waveInClose(HWAVEIN h) override
    {
        return call("waveInClose", [&] {
            const MMRESULT rc = inner_.waveInClose(h);
            if (rc == MMSYSERR_NOERROR) {
                inputs_.erase(h);
                preparedIn_.clear();
            }
            return rc;
        });
    }

    bool waitForCompletion(std::chrono::milliseconds timeout) override
    {
        return inner_.waitForCompletion(timeout);
    }
    uint64_t underrunCount(HWAVEOUT h) const override { return inner_.underrunCount(h); }
    uint64_t overrunCount(HWAVEIN h) const override { return inner_.overrunCount(h); }
    bool outputDrained(HWAVEOUT h) const override { return inner_.outputDrained(h); }

private:
    struct Failure
    {
        int occurrence = 0;
        MMRESULT rc = MMSYSERR_NOERROR;
    };

    template<typename Call> MMRESULT call(const std::string &name, Call real)
    {
        log.push_back(name);
        const int count = ++counts_[name];
        if (const auto action = actions_.find(name); action != actions_.end()) {
            action->second();
        }
        const auto failure = failures_.find(name);
        if (failure != failures_.end()
            && (failure->second.occurrence == 0 || failure->second.occurrence == count)) {
            return failure->second.rc;
        }
        return real();
    }
    template<typename Call>
    static MMRESULT prepare(std::set<WAVEHDR *> &prepared, WAVEHDR *header, Call real)
    {
        const MMRESULT rc = real();
        if (rc == MMSYSERR_NOERROR) {
            prepared.insert(header);
        }
        return rc;
    }
    template<typename Call>
    static MMRESULT unprepare(std::set<WAVEHDR *> &prepared, WAVEHDR *header, Call real)
    {
        const MMRESULT rc = real();
        if (rc == MMSYSERR_NOERROR) {
            prepared.erase(header);
        }
        return rc;
    }

    WaveService &inner_;
    std::map<std::string, Failure> failures_;
    std::map<std::string, std::function<void()>> actions_;
    std::map<std::string, int> counts_;
    std::set<HWAVEOUT> outputs_;
    std::set<HWAVEIN> inputs_;
    std::set<WAVEHDR *> preparedOut_;
    std::set<WAVEHDR *> preparedIn_;
};

// A recording's samples, frames of `tracks` samples with track 1 first, as the file holds them.
struct Samples
{
    int tracks = 0;
    std::vector<int16_t> data;

    int64_t frames() const { return tracks > 0 ? int64_t(data.size()) / tracks : 0; }
    // Frame counted from 1, track from 1; 0 past the end (a recording is silent there).
    int16_t at(int64_t frame, int track) const
    {
        return frame >= 1 && frame <= frames() ? data[size_t((frame - 1) * tracks + track - 1)]
                                               : int16_t {0};
    }
};

// Samples over the whole range, the extremes included, different on every track.
inline Samples randomSamples(int tracks, int64_t frames, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    Samples samples {tracks, std::vector<int16_t>(size_t(frames * tracks))};
    for (int16_t &s : samples.data) {
        const auto pick = random() % 16;
        s = int16_t(pick == 0 ? 32767 : pick == 1 ? -32768 : sample(random));
    }
    return samples;
}

// Writes a recording file: the header the engine creates for `tracks` tracks at `rate`, then the
// samples from byte 3000 on. The engine given (if any) gets its shape and file name.
inline void writeRecording(const std::string &path, int rate, const Samples &samples,
                           OvWaveMultitrack *engine = nullptr)
{
    RunHost host;
    OvWaveMultitrack maker(host);
    OvWaveMultitrack &target = engine != nullptr ? *engine : maker;
    target.setRecordingFileName(path);
    target.setNoOfTracks(samples.tracks);
    target.setSampleRate(rate);
    ASSERT_TRUE(target.CreateFile());
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const auto bytes = samples.data.size() * sizeof(int16_t);
    const auto written = ::pwrite(fd, samples.data.data(), bytes, target.WaveFileHeaderLength());
    ::close(fd);
    ASSERT_EQ(written, ssize_t(bytes));
}

// The gains, enables and mode the mix is made with, read from the engine after Setup.
struct MixSettings
{
    int mode = 2; // 1 mono, 2 stereo
    std::vector<int16_t> left, right, mono;
    std::vector<int32_t> enables;

    static MixSettings of(const OvWaveMultitrack &engine)
    {
        MixSettings s;
        s.mode = engine.PlaybackMode();
        for (int t = 1; t <= engine.NoOfTracks(); ++t) {
            s.left.push_back(engine.TrackLeftAdjust(t));
            s.right.push_back(engine.TrackRightAdjust(t));
            s.mono.push_back(engine.monoGain(t));
            s.enables.push_back(engine.TrackPlaybackSetting(t));
        }
        return s;
    }
};

// Sum of sample × gain over the tracks taking part, divided by 32768 rounding toward minus
// infinity, saturated to 16 bits.
inline int16_t mixSample(const Samples &samples, int64_t frame, const std::vector<int16_t> &gains,
                         const std::vector<int32_t> &enables)
{
    int64_t sum = 0;
    for (size_t t = 0; t < gains.size(); ++t) {
        if (enables[t] != 0) {
            sum += int64_t {samples.at(frame, int(t) + 1)} * gains[t];
        }
    }
    int64_t q = sum / 32768;
    if (sum % 32768 != 0 && sum < 0) {
        --q;
    }
    return int16_t(std::clamp<int64_t>(q, -32768, 32767));
}

// `count` frames of the mix from frame `first` (from 1), interleaved left and right in stereo.
inline std::vector<int16_t> referenceMix(const Samples &samples, const MixSettings &mix,
                                         int64_t first, int64_t count)
{
    std::vector<int16_t> out;
    for (int64_t frame = first; frame < first + count; ++frame) {
        if (mix.mode == 2) {
            out.push_back(mixSample(samples, frame, mix.left, mix.enables));
            out.push_back(mixSample(samples, frame, mix.right, mix.enables));
        } else {
            out.push_back(mixSample(samples, frame, mix.mono, mix.enables));
        }
    }
    return out;
}

// The samples of a WAV file (what the virtual card recorded of its output), or a failed test.
inline std::vector<int16_t> wavSamples(const std::string &path, int channels)
{
    std::string error;
    const auto sound = readWav(path, error);
    EXPECT_TRUE(sound.has_value()) << error;
    if (!sound) {
        return {};
    }
    EXPECT_EQ(sound->channels, channels);
    return sound->samples;
}

// The 16-bit samples of a raw file.
inline std::vector<int16_t> rawSamples(const std::string &path)
{
    std::vector<int16_t> samples(std::filesystem::file_size(path) / 2);
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    if (fd >= 0) {
        EXPECT_EQ(::read(fd, samples.data(), samples.size() * 2), ssize_t(samples.size() * 2));
        ::close(fd);
    }
    return samples;
}

} // namespace runtest
