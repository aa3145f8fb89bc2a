#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// Tells a stream whose audio thread no longer runs: a sound server that hangs (stopped, or
// wedged) keeps its connection open, so nothing reports an error, and the periods just stop.
// The audio thread counts its periods; the engine's thread, each time it looks, notes when the
// count last moved. A running stream hands over a period at least every few tenths of a second,
// whatever its buffering, so half a second without one is a device that is gone.
class StallWatch
{
public:
    static constexpr std::chrono::milliseconds Limit {500};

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

    // Engine thread: whether a period comes within `wait`, which this sleeps for at most.
    bool periodWithin(std::chrono::milliseconds wait) const
    {
        const uint64_t before = periods_.load(std::memory_order_relaxed);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (periods_.load(std::memory_order_relaxed) != before)
                return true;
        }
        return false;
    }

private:
    std::atomic<uint64_t> periods_ {0};
    // Engine thread only.
    bool looked_ = false;
    uint64_t seen_ = 0;
    std::chrono::steady_clock::time_point since_ {};
};
