#include "soundfile/DecodeAhead.h"

#include <algorithm>

DecodeAhead::DecodeAhead(std::function<void(DecodedBlock &)> decode, size_t depth)
    : decode_(std::move(decode))
    , slots_(std::max<size_t>(depth, 1))
    , thread_([this] { decodeAll(); })
{
}

DecodeAhead::~DecodeAhead()
{
    {
        const std::scoped_lock lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

DecodedBlock &DecodeAhead::take()
{
    std::unique_lock lock(mutex_);
    if (holding_) {
        ++taken_;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return decoded_ > taken_; });
    holding_ = true;
    return slots_[taken_ % slots_.size()];
}

// A slot is free while fewer than all of them are decoded and not handed back: the taker's block
// counts as not handed back, so it is never written over.
void DecodeAhead::decodeAll()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || decoded_ - taken_ < slots_.size(); });
        if (quit_) {
            return;
        }
        DecodedBlock &slot = slots_[decoded_ % slots_.size()];
        lock.unlock();
        slot.error.clear();
        slot.last = false;
        decode_(slot);
        lock.lock();
        ++decoded_;
        changed_.notify_all();
        if (slot.last) {
            return;
        }
    }
}
