/*
 * Finds, watches and restarts the sound server the fixture started, generates and measures 16-bit
 * samples, and runs helper programs whose output goes into files. The server functions depend on
 * environment variables and on the pid file in the server's folder, which is read afresh on every
 * call, so a restarted server is picked up. Capture builds on Child: the spawned parecord writes
 * its standard output into a file, and the waiting code follows that file's growth through
 * inotify.
 */
#include "sound_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

extern char **environ;

namespace sound {

std::string serverDir()
{
    const char *dir = std::getenv("TAMRIX_PULSE_DIR");
    return dir ? dir : "";
}

pid_t serverPid()
{
    // A missing or unreadable pid file leaves pid at 0, which serverRunning() takes as no server.
    std::ifstream file(serverDir() + "/pid");
    pid_t pid = 0;
    file >> pid;
    return pid;
}

bool serverRunning()
{
    const pid_t pid = serverPid();
    if (pid <= 0)
        return false;
    // /proc/PID/stat: "pid (name) state ..."; the name may hold blanks, the state follows ')'.
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // Searched from the end because the name may itself hold ')': in "12 (a) b) S 1" the last one
    // is at index 8 and the state at 10. A process that is gone gives an empty line, hence npos
    // and false.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool waitForServerEnd(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (serverRunning()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool restartServer()
{
    const char *script = std::getenv("TAMRIX_PULSE_SCRIPT");
    if (script == nullptr || serverDir().empty())
        return false;
    const std::string command
        = "'" + std::string(script) + "' start '" + serverDir() + "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

std::vector<int16_t> sine(size_t frames, double rate, double hz, double amplitude, size_t first)
{
    std::vector<int16_t> samples(frames);
    const double step = 2 * std::numbers::pi * hz / rate;
    for (size_t i = 0; i < frames; ++i)
        samples[i]
            = static_cast<int16_t>(std::lround(amplitude * std::sin(step * double(first + i))));
    return samples;
}

double rms(std::span<const int16_t> samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const int16_t s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

double amplitudeAt(std::span<const int16_t> samples, double rate, double hz)
{
    if (samples.empty())
        return 0;
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    double s1 = 0;
    double s2 = 0;
    for (const int16_t x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude of the component. A sine of amplitude A over N samples of whole cycles
    // has magnitude A * N / 2, so 1000 over 44100 samples gives 22050000, and 2 / N brings back
    // 1000. Rounding can push a power near zero below it, which sqrt would turn into NaN.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(samples.size());
}

size_t onset(std::span<const int16_t> samples, int threshold)
{
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) >= threshold)
            return i;
    }
    return samples.size();
}

bool waitForWrite(const std::string &path, std::chrono::milliseconds limit)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return false;
    // Only writes made after this point count, and the file must already exist, or the result is
    // false at once.
    const bool watched = inotify_add_watch(watch, path.c_str(), IN_MODIFY) >= 0;
    pollfd event {watch, POLLIN, 0};
    const bool written = watched && poll(&event, 1, int(limit.count())) > 0;
    close(watch);
    return written;
}

Child::Child(std::vector<std::string> args, const std::string &in, const std::string &out)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!in.empty())
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    // These pointers lead into the strings of args, which must stay unchanged until the spawn has
    // returned.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    spawned_ = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child()
{
    stop();
}

void Child::stop()
{
    if (spawned_) {
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Makes a second stop(), such as the destructor's, do nothing: the reaped pid may by then
        // belong to another process.
        spawned_ = false;
    }
}

Capture::Capture(const std::string &path, const std::string &source)
    : Child({"parecord", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
             "--latency-msec=20", "--device=" + source},
            "", path)
    , path_(path)
{
}

bool Capture::waitForBytes(uintmax_t bytes)
{
    // A bound for a server that stopped delivering, not a measure of anything.
    constexpr auto limit = std::chrono::seconds(30);
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return false;
    // Watching starts before the first size check, so a write between check and poll still wakes
    // the poll. Without a watch, the one-second timeout keeps the size checked.
    inotify_add_watch(watch, path_.c_str(), IN_MODIFY);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool reached = false;
    while (!(reached = size() >= bytes) && std::chrono::steady_clock::now() < deadline) {
        pollfd event {watch, POLLIN, 0};
        if (poll(&event, 1, 1000) > 0) {
            char buffer[4096];
            // Takes the queued events away; left there, they would make every later poll return at
            // once and the loop spin.
            [[maybe_unused]] const ssize_t n = read(watch, buffer, sizeof buffer);
        }
    }
    close(watch);
    return reached;
}

uintmax_t Capture::size() const
{
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(path_, error);
    return error ? 0 : bytes;
}

} // namespace sound
