// How far the position a playback shows is from what is heard, on a real sound server: a
// recording silent up to 4 s and loud from there is played at the default buffering (2 s in 8
// buffers), while `parec` records the null sink's monitor (bench/heard_lag.sh starts the private
// server). "lag_ms" is the moment the progress reached the loud part's first frame less the moment
// the monitor brought it: negative when the position runs ahead of the sound. The engine's host
// sleeps as the window's does, 10 ms at most between two showings. The monitor's own
// delay (a few milliseconds at the 5 ms asked for) counts against the sound, so the figure errs
// towards the position running late.

#include "bench_mixdown_recording.h"
#include "wave/WaveService.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t onsetFrame = 4 * benchrun::rate; // frames before the loud part
constexpr int64_t frames = 6 * benchrun::rate;

bool writeRecording(const std::string &path)
{
    benchrun::Host host;
    OvWaveMultitrack maker(host);
    maker.setRecordingFileName(path);
    maker.setNoOfTracks(2);
    maker.setSampleRate(benchrun::rate);
    if (!maker.CreateFile()) {
        return false;
    }
    std::vector<int16_t> samples(size_t(frames) * 2, 0);
    for (int64_t frame = onsetFrame; frame < frames; ++frame) {
        samples[size_t(frame) * 2] = (frame / 50) % 2 == 0 ? 20000 : -20000;
    }
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const auto bytes = static_cast<ssize_t>(samples.size() * 2);
    const bool written
        = ::pwrite(fd, samples.data(), size_t(bytes), maker.WaveFileHeaderLength()) == bytes;
    return ::close(fd) == 0 && written;
}

// The moment the progress first reaches the loud part's first frame (frames count from 1).
class Progress : public ProgressObserver
{
public:
    int64_t max() const override { return max_; }
    void setMax(int64_t max) override { max_ = max; }
    int64_t value() const override { return value_; }
    void setValue(int64_t value) override
    {
        value_ = value;
        if (value >= onsetFrame + 1 && !reached) {
            reached = Clock::now();
        }
    }
    std::optional<Clock::time_point> reached;

private:
    int64_t max_ = 1;
    int64_t value_ = 0;
};

// Reads the null sink's monitor and notes when the loud part came through it.
class Monitor
{
public:
    Monitor()
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const char *argv[] = {"parec",
                              "--device=tamrix_null.monitor",
                              "--latency-msec=5",
                              "--format=s16le",
                              "--rate=44100",
                              "--channels=2",
                              "--raw",
                              nullptr};
        const bool spawned
            = ::posix_spawnp(&pid_, "parec", &actions, nullptr, const_cast<char **>(argv), environ)
            == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        input_ = fds[0];
        if (spawned) {
            thread_ = std::thread([this] { read(); });
        }
    }
    ~Monitor()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(input_);
    }
    std::optional<Clock::time_point> heard;

private:
    void read()
    {
        std::vector<int16_t> chunk(64 * 2);
        for (;;) {
            const ssize_t got = ::read(input_, chunk.data(), chunk.size() * 2);
            if (got <= 0) {
                return;
            }
            const auto now = Clock::now();
            const size_t framesGot = size_t(got) / 4;
            for (size_t i = 0; i < framesGot && !heard; ++i) {
                if (std::abs(int(chunk[i * 2])) > 1000) {
                    heard = now - std::chrono::microseconds(int64_t((framesGot - i) * 1e6 / 44100));
                }
            }
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    std::thread thread_;
};

// The window's host: a yield sleeps 10 ms at most, so the position is shown that often.
class WindowLikeHost : public benchrun::Host
{
public:
    using benchrun::Host::Host;
    void yield(std::chrono::milliseconds maxSleep) override
    {
        benchrun::Host::yield(std::min(maxSleep, std::chrono::milliseconds(10)));
    }
};

} // namespace

int main()
{
    const std::string path
        = (std::filesystem::temp_directory_path() / "tamrix-bench-heard-lag.ovw").string();
    if (!writeRecording(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::unique_ptr<WaveService> service = WaveService::create();
    Monitor monitor;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    WindowLikeHost host(service.get());
    OvWaveMultitrack engine(host, service.get());
    Progress progress;
    engine.setRecordingFileName(path);
    int32_t tracks = 0;
    if (!engine.ValidateHeader(tracks) || !engine.LoadWaveFileHeader()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    engine.setTimeSlice(2.0f);
    engine.setNoOfBuffers(8);
    engine.setBlockSize(2);
    engine.setPlaybackMode(2);
    engine.Setup();
    engine.oProgress = &progress;
    engine.runState().goAhead(RunKind::Playback);
    const bool played = engine.PlayWave();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!played || !progress.reached || !monitor.heard) {
        std::fprintf(stderr, "no figure: played %d, position reached %d, heard %d\n", played,
                     bool(progress.reached), bool(monitor.heard));
        return 1;
    }
    const std::chrono::duration<double, std::milli> lag = *progress.reached - *monitor.heard;
    std::printf("lag_ms %.1f\n", lag.count());
    return 0;
}
