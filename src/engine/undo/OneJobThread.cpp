/*
 * Runs posted jobs one after another on a thread that the first post starts and later posts reuse.
 * loop takes the job out and runs it unlocked; wait blocks until it is done and returns its
 * result. posted_ is outside the lock, so post and wait belong to one thread, with a wait between
 * two posts.
 */
#include "engine/undo/OneJobThread.h"

OneJobThread::~OneJobThread()
{
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::scoped_lock lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void OneJobThread::post(std::function<bool()> job)
{
    {
        const std::scoped_lock lock(mutex_);
        job_ = std::move(job);
        done_ = false;
    }
    posted_ = true;
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { loop(); });
    }
    changed_.notify_all();
}

bool OneJobThread::wait()
{
    if (!posted_) {
        return true;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    // A second wait without a new post returns true at once, even after a failed job.
    posted_ = false;
    return result_;
}

void OneJobThread::loop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || job_; });
        // The job in hand is done before the thread ends: its owner may be waiting for it.
        if (!job_) {
            return;
        }
        std::function<bool()> job = std::move(job_);
        job_ = nullptr;
        lock.unlock();
        const bool result = job();
        lock.lock();
        result_ = result;
        done_ = true;
        changed_.notify_all();
    }
}
