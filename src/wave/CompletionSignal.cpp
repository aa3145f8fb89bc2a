/*
 * Wakes a sleeping thread through a counter that notify() raises and wait() compares with the
 * value it last returned at.
 */
#include "wave/CompletionSignal.h"

#include "wave/Futex.h"

void CompletionSignal::notify() noexcept
{
    sequence_.fetch_add(1);
    if (sleepers_.load() > 0)
        futex::wakeAll(sequence_);
}

bool CompletionSignal::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    sleepers_.fetch_add(1);
    // sleepers_ goes up before the count is read, and notify() does the reverse, so one side must
    // see the other.
    const uint32_t seen = seen_.load(std::memory_order_relaxed);
    uint32_t now = sequence_.load();
    while (now == seen) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        futex::wait(sequence_, seen, left);
        now = sequence_.load();
    }
    sleepers_.fetch_sub(1);
    seen_.store(now, std::memory_order_relaxed);
    return now != seen;
}
