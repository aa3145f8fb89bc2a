#pragma once

#include <cstdint>
#include <vector>

// Hands out buffer numbers 1..n in rotation and remembers, oldest first, which are in flight.
//
// Entries sit in the consecutive slots from the head to slot n, the newest in slot n, so every
// NewItem moves the entries down one slot; with n at most a few dozen this is cheaper than the
// bookkeeping of a ring. Nothing is allocated after Setup.
//
// An entry may carry one object pointer of the caller's; the queue never owns it.
class OvQueue
{
public:
    void Setup(int32_t pNoOfBuffers);

    // Adds the next number as the newest entry; on a full queue the oldest entry is dropped.
    // Both return 0 when the queue has no slots.
    int32_t NewItem();
    int32_t NextItem() const;

    int32_t Oldest() const { return slots_[head_].number; }
    // The number in slot n: the newest entry, or 0 when it was retired or none was added.
    int32_t Latest() const { return slots_[size_].number; }
    // pRelNo 1 is the oldest entry; 0 for a place the queue does not hold.
    int32_t ItemNumber(int32_t pRelNo) const;
    // Removes the oldest entry; does nothing on an empty queue.
    void Retire();

    int32_t Count() const { return count_; }
    int32_t Size() const { return size_; }

    // Object of the newest or oldest entry; nullptr, and writing ignored, on an empty queue.
    // A new entry starts without an object.
    void *LatestObject() const;
    void LatestObject(void *pObject);
    void *OldestObject() const;
    void OldestObject(void *pObject);

private:
    struct Slot
    {
        int32_t number = 0;
        void *object = nullptr;
    };

    // Slots 1..n + 1 are used; slot 0 keeps the indices as the layout above describes them and
    // gives an unset queue a slot to read.
    std::vector<Slot> slots_ = std::vector<Slot>(2);
    int32_t size_ = 0;
    int32_t head_ = 1;
    int32_t count_ = 0;
    int32_t lastNumber_ = 0;
};
