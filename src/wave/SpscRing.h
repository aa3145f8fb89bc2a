#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <vector>

// A fixed-size ring for exactly one producer thread and one consumer thread. Storage is
// allocated once, in the constructor; after that no call allocates, locks or blocks, so either
// side may be an audio thread. Indices grow without wrapping back and are masked on access.
template<typename T> class SpscRing
{
public:
    // Holds at least `capacity` items (rounded up to a power of two).
    explicit SpscRing(size_t capacity)
        : slots_(std::bit_ceil(std::max<size_t>(capacity, 2)))
        , mask_(slots_.size() - 1)
    {
    }

    SpscRing(const SpscRing &) = delete;
    SpscRing &operator=(const SpscRing &) = delete;

    size_t capacity() const noexcept { return slots_.size(); }

    // Either side: a snapshot, exact only when the other side is idle.
    size_t size() const noexcept
    {
        return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
    }
    bool empty() const noexcept { return size() == 0; }

    // Producer: false when the ring is full.
    bool push(const T &item) noexcept
    {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == slots_.size())
            return false;
        slots_[tail & mask_] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Producer: copies as many of `count` items as fit; returns how many.
    size_t write(const T *items, size_t count) noexcept
    {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t room = slots_.size() - (tail - head_.load(std::memory_order_acquire));
        const size_t n = std::min(count, room);
        for (size_t i = 0; i < n; ++i)
            slots_[(tail + i) & mask_] = items[i];
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

    // Consumer: the oldest item, or nullptr when the ring is empty. Valid until pop().
    T *front() noexcept
    {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return nullptr;
        return &slots_[head & mask_];
    }

    // Consumer: drops the oldest item; the ring must not be empty.
    void pop() noexcept
    {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Consumer: moves up to `count` of the oldest items out; returns how many.
    size_t read(T *items, size_t count) noexcept
    {
        const size_t head = head_.load(std::memory_order_relaxed);
        const size_t n = std::min(count, tail_.load(std::memory_order_acquire) - head);
        for (size_t i = 0; i < n; ++i)
            items[i] = slots_[(head + i) & mask_];
        head_.store(head + n, std::memory_order_release);
        return n;
    }

private:
    std::vector<T> slots_;
    const size_t mask_;
    alignas(64) std::atomic<size_t> head_ {0}; // next item to consume
    alignas(64) std::atomic<size_t> tail_ {0}; // next free slot
};
