#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread that does one job at a time for one owner: post hands a job over, wait sleeps until
// it is done and gives its result. The owner lets the job have whatever it touches from post
// until wait returns. The thread starts at the first post and ends with the object, after the
// job in hand. post and wait come from the owner's thread alone.
class OneJobThread
{
public:
    OneJobThread() = default;
    ~OneJobThread();
    OneJobThread(const OneJobThread &) = delete;
    OneJobThread &operator=(const OneJobThread &) = delete;

    // Only while no job is in hand (busy() false).
    void post(std::function<bool()> job);
    // A job posted and not waited for yet.
    bool busy() const { return posted_; }
    // The result of the job posted last; true when none is in hand.
    bool wait();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<bool()> job_; // to the thread; empty once taken
    bool done_ = false;
    bool result_ = true;
    bool quit_ = false;
    bool posted_ = false; // the owner's alone
    std::thread thread_;
};
