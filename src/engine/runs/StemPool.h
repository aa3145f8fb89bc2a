#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SoundFileWriter;

// The encoders of an export's stems on worker threads, fed by one reader. The reader hands over
// each pass as one column of samples per stem; each worker owns some of the stems and writes
// their columns in the order the passes came, so every file gets the same calls one thread would
// have made, and the same bytes. A few passes wait at most: the reader is held back by the
// slowest encoder instead of filling the memory.
//
// nextPass, publish, close and the failure calls come from the reader's thread alone; the
// writers are used by the workers from construction until close returns.
class StemPool
{
public:
    using Columns = std::vector<std::vector<int16_t>>;

    // workers 0: one a processor; never more than there are writers.
    StemPool(std::vector<SoundFileWriter *> writers, int workers);
    ~StemPool();
    StemPool(const StemPool &) = delete;
    StemPool &operator=(const StemPool &) = delete;

    // The columns to fill for the next pass, one per writer in their order, once the workers
    // have let go of a slot; null when waitAtMost passed first or a writer failed.
    Columns *nextPass(std::chrono::milliseconds waitAtMost);
    // The pass nextPass gave, `frames` samples in each column, goes to the workers.
    void publish(size_t frames);
    // No more passes: the workers write what was published (unless a writer failed) and, with
    // finishFiles, finish their files; returns when they are done.
    void close(bool finishFiles);

    bool failed() const;
    // The first writer, in the writers' order, that failed, and why; -1 and empty when none.
    int failedWriter() const;
    std::string failure() const;

    size_t workers() const { return workers_; }

private:
    struct Slot
    {
        Columns columns;
        size_t frames = 0;
        size_t workersLeft = 0; // still writing it
    };

    void work(size_t worker);
    bool writePass(size_t worker, const Slot &slot);
    void finishFiles(size_t worker);
    void recordFailure(size_t writer, const std::string &reason);

    std::vector<SoundFileWriter *> writers_;
    const size_t workers_;
    mutable std::mutex mutex_;
    std::condition_variable passReady_; // to the workers
    std::condition_variable slotFree_; // to the reader
    std::vector<Slot> slots_;
    uint64_t published_ = 0; // passes handed over so far
    uint64_t filling_ = 0; // the pass nextPass gave out
    bool closed_ = false;
    bool finishFiles_ = false;
    int failedWriter_ = -1;
    std::string failure_;
    std::vector<std::thread> threads_;
};
