#include "engine/runs/OvQueue.h"

#include <algorithm>

void OvQueue::Setup(int32_t pNoOfBuffers)
{
    size_ = std::max(pNoOfBuffers, 0);
    slots_.assign(static_cast<std::size_t>(size_) + 2, Slot {});
    head_ = size_ + 1;
    count_ = 0;
}

int32_t OvQueue::NewItem()
{
    if (size_ == 0)
        return 0;
    if (count_ == size_) {
        head_ = 1; // full: the oldest entry in slot 1 is overwritten below
    } else {
        head_ = size_ - count_;
        ++count_;
    }
    for (int32_t i = head_ + 1; i <= size_; ++i)
        slots_[i - 1] = slots_[i];
    lastNumber_ = NextItem();
    slots_[size_] = Slot {lastNumber_, nullptr};
    return lastNumber_;
}

int32_t OvQueue::NextItem() const
{
    if (size_ == 0)
        return 0;
    // ">=" rather than "==": a queue set up again with fewer buffers must not hand out a number
    // beyond its new size.
    return lastNumber_ >= size_ ? 1 : lastNumber_ + 1;
}

int32_t OvQueue::ItemNumber(int32_t pRelNo) const
{
    if (pRelNo < 1 || pRelNo > count_)
        return 0;
    return slots_[head_ + pRelNo - 1].number;
}

void OvQueue::Retire()
{
    if (count_ == 0)
        return;
    slots_[head_] = Slot {};
    --count_;
    ++head_;
}

void *OvQueue::LatestObject() const
{
    return count_ > 0 ? slots_[size_].object : nullptr;
}

void OvQueue::LatestObject(void *pObject)
{
    if (count_ > 0)
        slots_[size_].object = pObject;
}

void *OvQueue::OldestObject() const
{
    return count_ > 0 ? slots_[head_].object : nullptr;
}

void OvQueue::OldestObject(void *pObject)
{
    if (count_ > 0)
        slots_[head_].object = pObject;
}
