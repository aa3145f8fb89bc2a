#include "CompletionSignal.h"

#include "Futex.h"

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
    uint32_t now = sequence_.load();
    while (now == seen_) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        futex::wait(sequence_, seen_, left);
        now = sequence_.load();
    }
    sleepers_.fetch_sub(1);
    const bool notified = now != seen_;
    seen_ = now;
    return notified;
}
