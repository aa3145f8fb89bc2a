/*
 * Finds and controls the sound server through two environment variables and a pid file, then makes
 * and measures 16-bit samples. Nothing is cached: each liveness check rereads the pid file and
 * then /proc, so a newly recorded process is picked up. The signal functions are pure and treat a
 * span as one channel.
 */
#include "sound_support.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <thread>

namespace sound {

std::string serverDir()
{
    const char *dir = std::getenv("TAMRIX_PULSE_DIR");
    return dir ? dir : "";
}

pid_t serverPid()
{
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
    // Searching from the right copes with a name that holds ')': in "42 (a) b) S 1" the last ')'
    // is at 7 and the state at 9. A missing process leaves the line empty, hence npos; 'Z' is a
    // zombie.
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

bool waitForServerEnd(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Checked before the deadline, so a zero limit still tests once.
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
    // The amplitude must stay within 32767 for the cast to hold the value.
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
    // Rounding can push a near-zero power below zero, which would make the square root NaN.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Over whole cycles a sine of amplitude 1000 in 100 samples has magnitude 50000, and 2 * 50000
    // / 100 gives back 1000.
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

} // namespace sound
