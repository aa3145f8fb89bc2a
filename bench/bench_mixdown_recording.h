#pragma once

// Recordings for the run benchmarks: eight tracks of noise at 44100 Hz, written the way the
// program writes them (the engine's header, the samples from byte 3000 on), and a host that never
// waits longer than the wave service makes it.

#include "engine/OvWaveMultitrack.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace benchrun {

constexpr int tracks = 8;
constexpr int rate = 44100;

class Host : public EngineHost
{
public:
    explicit Host(WaveService *service = nullptr)
        : service_(service)
    {
    }
    void yield(std::chrono::milliseconds maxSleep) override
    {
        if (service_ != nullptr) {
            service_->waitForCompletion(maxSleep);
        } else if (maxSleep.count() > 0) {
            std::this_thread::sleep_for(maxSleep);
        }
    }
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        return MessageResult::Ok;
    }
    int clockTicks() const override
    {
        return int((std::chrono::steady_clock::now() - reset_) / std::chrono::seconds(5));
    }
    void setClockTicks(int) override { reset_ = std::chrono::steady_clock::now(); }

private:
    WaveService *service_;
    std::chrono::steady_clock::time_point reset_ = std::chrono::steady_clock::now();
};

// Writes `seconds` of eight-track noise; false when the file cannot be written.
inline bool writeRecording(const std::string &path, double seconds)
{
    Host host;
    OvWaveMultitrack maker(host);
    maker.setRecordingFileName(path);
    maker.setNoOfTracks(tracks);
    maker.setSampleRate(rate);
    if (!maker.CreateFile()) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const auto frames = static_cast<int64_t>(seconds * rate);
    constexpr int64_t chunkFrames = 65536;
    std::vector<int16_t> chunk(chunkFrames * tracks);
    uint32_t state = 12345;
    int64_t offset = maker.WaveFileHeaderLength();
    bool written = true;
    for (int64_t done = 0; done < frames && written; done += chunkFrames) {
        const int64_t n = std::min(chunkFrames, frames - done) * tracks;
        for (int64_t i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            chunk[size_t(i)] = int16_t(state >> 16);
        }
        const auto bytes = size_t(n) * sizeof(int16_t);
        written = ::pwrite(fd, chunk.data(), bytes, offset) == ssize_t(bytes);
        offset += int64_t(bytes);
    }
    return ::close(fd) == 0 && written;
}

// An engine on `path` with every track playing at the creation gains, ready for a run.
inline void prepareEngine(OvWaveMultitrack &engine, const std::string &path, int playbackMode)
{
    engine.setRecordingFileName(path);
    engine.LoadWaveFileHeader();
    engine.setPlaybackMode(playbackMode);
    for (int t = 1; t <= tracks; ++t) {
        engine.setTrackPlaybackSetting(t, -1);
        engine.setTrackRecordSetting(t, 0);
    }
    engine.Setup();
    engine.runState().goAhead(RunKind::Playback);
}

} // namespace benchrun
