/*
 * Wraps the Linux futex system call for sleeping on a 32-bit atomic and waking its sleepers,
 * within one process.
 */
#include "wave/Futex.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// The kernel works on exactly four bytes at the address, so the atomic may hold nothing besides
// its value.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(std::atomic<uint32_t>::is_always_lock_free);

namespace {

uint32_t *address(const std::atomic<uint32_t> &word)
{
    // The kernel compares and sleeps on the plain 32-bit word the lock-free atomic wraps.
    return reinterpret_cast<uint32_t *>(const_cast<std::atomic<uint32_t> *>(&word));
}

} // namespace

namespace futex {

void wait(const std::atomic<uint32_t> &word, uint32_t expected, std::chrono::nanoseconds timeout)
{
    if (timeout <= std::chrono::nanoseconds::zero())
        return;
    // tv_nsec must stay below one billion, hence the split: 1500 ms become 1 s and 500000000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    timespec relative {};
    relative.tv_sec = static_cast<time_t>(seconds.count());
    relative.tv_nsec = static_cast<long>((timeout - seconds).count());
    syscall(SYS_futex, address(word), FUTEX_WAIT_PRIVATE, expected, &relative, nullptr, 0);
}

void wakeAll(const std::atomic<uint32_t> &word) noexcept
{
    syscall(SYS_futex, address(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace futex
