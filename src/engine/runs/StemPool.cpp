/*
 * Spreads the encoding of several files over worker threads through a ring of three slots. The
 * reader takes a slot with nextPass, fills its columns and publishes it; pass p sits in slot p %
 * 3, which is free again once each worker has counted itself off. One mutex guards the counters
 * and the failure, while samples are written outside it. close joins the threads, so it has to
 * return before the writers are used elsewhere.
 */
#include "engine/runs/StemPool.h"

#include "soundfile/SoundFileWriter.h"

#include <algorithm>

namespace {

// Enough for the reader to read one pass while every encoder writes another.
constexpr size_t slotCount = 3;

size_t workerCount(int asked, size_t writers)
{
    // hardware_concurrency() may return 0, hence the floor of 1. Asked 0 on 8 processors with 5
    // writers gives 5 workers.
    const auto processors = static_cast<size_t>(std::max(1U, std::thread::hardware_concurrency()));
    const size_t wanted = asked > 0 ? static_cast<size_t>(asked) : processors;
    return std::max<size_t>(1, std::min(wanted, writers));
}

} // namespace

// The parameter is moved from, so the count is taken from writers_, which has to stay declared
// before workers_. The slots get their columns before any thread starts.
StemPool::StemPool(std::vector<SoundFileWriter *> writers, int workers)
    : writers_(std::move(writers))
    , workers_(workerCount(workers, writers_.size()))
    , slots_(slotCount)
{
    for (Slot &slot : slots_) {
        slot.columns.resize(writers_.size());
    }
    threads_.reserve(workers_);
    for (size_t w = 0; w < workers_; ++w) {
        threads_.emplace_back([this, w] { work(w); });
    }
}

StemPool::~StemPool()
{
    close(false);
}

StemPool::Columns *StemPool::nextPass(std::chrono::milliseconds waitAtMost)
{
    std::unique_lock lock(mutex_);
    Slot &slot = slots_[published_ % slots_.size()];
    const bool free = slotFree_.wait_for(
        lock, waitAtMost, [&] { return slot.workersLeft == 0 || failedWriter_ >= 0; });
    if (!free || failedWriter_ >= 0) {
        return nullptr;
    }
    filling_ = published_;
    return &slot.columns;
}

void StemPool::publish(size_t frames)
{
    {
        const std::lock_guard lock(mutex_);
        Slot &slot = slots_[filling_ % slots_.size()];
        slot.frames = frames;
        // The count and the pass number change under one lock, so a worker that sees the pass also
        // finds the full count to take itself off.
        slot.workersLeft = workers_;
        published_ = filling_ + 1;
    }
    passReady_.notify_all();
}

void StemPool::close(bool finishFiles)
{
    {
        const std::lock_guard lock(mutex_);
        // The destructor calls again after an explicit close; returning here keeps the first
        // choice of finishFiles and avoids joining twice.
        if (closed_) {
            return;
        }
        closed_ = true;
        finishFiles_ = finishFiles;
    }
    passReady_.notify_all();
    for (std::thread &t : threads_) {
        t.join();
    }
}

bool StemPool::failed() const
{
    const std::lock_guard lock(mutex_);
    return failedWriter_ >= 0;
}

int StemPool::failedWriter() const
{
    const std::lock_guard lock(mutex_);
    return failedWriter_;
}

std::string StemPool::failure() const
{
    const std::lock_guard lock(mutex_);
    return failure_;
}

// Worker w owns writers w, w + workers, w + 2 workers, …
void StemPool::work(size_t worker)
{
    for (uint64_t pass = 0;; ++pass) {
        const Slot *slot = nullptr;
        {
            std::unique_lock lock(mutex_);
            passReady_.wait(lock, [&] { return published_ > pass || closed_; });
            if (published_ <= pass || failedWriter_ >= 0) {
                break; // closed with every pass written, or given up
            }
            slot = &slots_[pass % slots_.size()];
        }
        // The slot is this worker's to read until it counts itself off.
        const bool written = writePass(worker, *slot);
        {
            const std::lock_guard lock(mutex_);
            --slots_[pass % slots_.size()].workersLeft;
        }
        slotFree_.notify_one();
        if (!written) {
            return;
        }
    }
    bool finishing = false;
    {
        const std::lock_guard lock(mutex_);
        finishing = finishFiles_ && failedWriter_ < 0;
    }
    if (finishing) {
        finishFiles(worker);
    }
}

bool StemPool::writePass(size_t worker, const Slot &slot)
{
    // With 5 writers and 2 workers, worker 0 takes 0, 2 and 4 and worker 1 takes 1 and 3, so no
    // two workers share a writer.
    for (size_t s = worker; s < writers_.size(); s += workers_) {
        if (!writers_[s]->writeFrames(slot.columns[s].data(), slot.frames)) {
            std::string reason;
            writers_[s]->commit(reason); // gives up its temporary file and says why
            recordFailure(s, reason);
            return false;
        }
    }
    return true;
}

// Each file's last blocks and its sync to the disk, beside the others'.
void StemPool::finishFiles(size_t worker)
{
    for (size_t s = worker; s < writers_.size(); s += workers_) {
        std::string reason;
        if (!writers_[s]->finish(reason)) {
            recordFailure(s, reason);
            return;
        }
    }
}

void StemPool::recordFailure(size_t writer, const std::string &reason)
{
    {
        const std::lock_guard lock(mutex_);
        // The lowest index wins: a failure of writer 3 followed by one of writer 1 reports 1, and
        // a later one of 2 changes nothing.
        if (failedWriter_ < 0 || static_cast<int>(writer) < failedWriter_) {
            failedWriter_ = static_cast<int>(writer);
            failure_ = reason;
        }
    }
    // The reader may be waiting for a slot that no longer comes free, so it is woken to see the
    // failure.
    slotFree_.notify_one();
    passReady_.notify_all();
}
