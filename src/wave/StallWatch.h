#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Tells a stream whose audio thread no longer runs: a sound server that hangs (stopped, or
// wedged) keeps its connection open, so nothing reports an error, and the periods just stop.
// The audio thread counts its periods; the engine's thread, each time it looks, notes when the
// count last moved. A running stream hands over a period at least every few tenths of a second,
// whatever its buffering, so a whole second without one is a device that is gone.
class StallWatch
{
public:
    static constexpr std::chrono::milliseconds Limit {1000};

    // Audio thread, once per period. Lock-free.
    void period() noexcept { periods_.fetch_add(1, std::memory_order_relaxed); }

    // Engine thread: true once no period has come for Limit since the count last moved (or
    // since the first look).
    bool stalled()
    {
        const auto now = std::chrono::steady_clock::now();
        const uint64_t periods = periods_.load(std::memory_order_relaxed);
        if (!looked_ || periods != seen_) {
            looked_ = true;
            seen_ = periods;
            since_ = now;
            return false;
        }
        return now - since_ >= Limit;
    }

private:
    std::atomic<uint64_t> periods_ {0};
    // Engine thread only.
    bool looked_ = false;
    uint64_t seen_ = 0;
    std::chrono::steady_clock::time_point since_ {};
};
