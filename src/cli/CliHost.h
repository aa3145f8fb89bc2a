#pragma once

#include "engine/EngineHost.h"

#include <chrono>
#include <functional>

class TerminalProgress;
class WaveService;

// The engine's host for a command-line run. There is no event loop: yield sleeps on the wave
// service until a device buffer completes (or maxSleep passes) and then lets the command look at
// its run (Ctrl-C, the record limit, the progress bar). Message boxes become lines on standard
// error; a Yes/No question is answered No, as the command line has no way to say Yes (none of
// the engine's paths the commands take asks one).
class CliHost final : public EngineHost
{
public:
    // service may be null (no sleep on devices then, only on the clock).
    explicit CliHost(WaveService *service);

    void yield(std::chrono::milliseconds maxSleep) override;
    MessageResult messageBox(const std::string &text, MessageButtons buttons) override;
    // +1 every 5000 ms of the steady clock since the engine last set it.
    int clockTicks() const override;
    void setClockTicks(int ticks) override;
    // A line on standard error, as a message is.
    void remark(const std::string &text) override;

    // Runs at the end of every yield, just before the engine goes on.
    void setOnYield(std::function<void()> onYield) { onYield_ = std::move(onYield); }
    // A bar to erase before a message is written, so the two never share a line.
    void setProgress(TerminalProgress *progress) { progress_ = progress; }

private:
    WaveService *service_;
    std::function<void()> onYield_;
    TerminalProgress *progress_ = nullptr;
    int ticksAtReset_ = 0;
    std::chrono::steady_clock::time_point resetAt_ = std::chrono::steady_clock::now();
};
