#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Sleeping waits on a 32-bit atomic, with a timeout, and the matching wake. The wake is a single
// system call that never blocks and takes no lock, so an audio thread may call it; the wait is
// for the engine's side only.
namespace futex {

// Sleeps while `word` holds `expected`, at most `timeout`. Returns early on a wake, a changed
// value or a signal; callers re-check their condition.
void wait(const std::atomic<uint32_t> &word, uint32_t expected, std::chrono::nanoseconds timeout);

// Wakes every thread sleeping in wait() on `word`.
void wakeAll(const std::atomic<uint32_t> &word) noexcept;

} // namespace futex
