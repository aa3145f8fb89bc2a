#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

// What the sound tests share: the private PulseAudio server they run against (started by
// scripts/pulse-fixture.sh, which also runs the tests as its clients), and the measurements
// taken on what comes back through its null sink.
namespace sound {

// The fixture's server folder, from TAMRIX_PULSE_DIR; empty outside the fixture.
std::string serverDir();
// The process id the fixture recorded for the server; 0 when there is none.
pid_t serverPid();
// True while the recorded server process runs (a process that ended but was not reaped yet
// does not count).
bool serverRunning();
// Sleeps until the recorded server process has ended, at most `limit`; true when it has.
bool waitForServerEnd(std::chrono::milliseconds limit);
// Starts a fresh server in the same folder through the fixture script; true once it answers.
bool restartServer();

// `frames` samples of a sine of `amplitude` (full scale 32767) at `hz`, continuing the wave as
// if it had started at frame 0 and this piece began at `first`.
std::vector<int16_t> sine(size_t frames, double rate, double hz, double amplitude,
                          size_t first = 0);
double rms(std::span<const int16_t> samples);
// The amplitude of the component at `hz` (Goertzel's algorithm).
double amplitudeAt(std::span<const int16_t> samples, double rate, double hz);
// The first index whose magnitude reaches `threshold`; samples.size() when none does.
size_t onset(std::span<const int16_t> samples, int threshold);

// Sleeps until something writes into the file at `path`, at most `limit`; true when it did.
bool waitForWrite(const std::string &path, std::chrono::milliseconds limit);

// A program the test runs beside itself (parecord, pacat), with its standard input from `in` and
// its output into `out` when they are given; stopped with SIGINT and reaped when it goes.
class Child
{
public:
    Child(std::vector<std::string> args, const std::string &in, const std::string &out);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool spawned() const { return spawned_; }
    // Ends the program if it has not ended by itself, and reaps it.
    void stop();

private:
    pid_t pid_ = 0;
    bool spawned_ = false;
};

// parecord recording a source (the null sink's monitor), raw 16-bit stereo at 44100 Hz, into a
// file.
class Capture : public Child
{
public:
    explicit Capture(const std::string &path, const std::string &source = "tamrix_null.monitor");

    // Sleeps until the file holds at least `bytes`, woken by each write to it; false when it
    // stopped growing short of that for long.
    bool waitForBytes(uintmax_t bytes);
    uintmax_t size() const;

private:
    std::string path_;
};

} // namespace sound
