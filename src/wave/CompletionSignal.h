#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Tells the engine's thread that a header came back. Audio threads call notify(); the engine
// sleeps in wait().
//
// Why a futex rather than a condition variable: notify() must not take a lock, and a
// condition variable notified without its mutex can lose a wake between the waiter's test and
// its sleep. Here the waiter sleeps on the sequence number itself, so the kernel refuses to put
// it to sleep when the number has already moved on, and no wake is lost. C++20's atomic wait
// would do the same but has no timeout. notify() costs one atomic add, plus one non-blocking
// wake system call only while somebody sleeps.
class CompletionSignal
{
public:
    // Any thread, including audio threads: lock-free, allocates nothing.
    void notify() noexcept;

    // Engine thread only. Sleeps until notify() is called or the timeout passes; returns true
    // when a notification came since the previous call of wait() returned.
    bool wait(std::chrono::milliseconds timeout);

private:
    std::atomic<uint32_t> sequence_ {0};
    std::atomic<uint32_t> sleepers_ {0};
    std::atomic<uint32_t> seen_ {0}; // the sequence the last wait() returned at
};
