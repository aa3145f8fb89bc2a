#pragma once

#include <memory>
#include <string>

// The writer's lock on a recording: while one process (the window or tamrix-cli) holds it, no
// other may record into the recording, change its header or undo a step; readers never ask for
// it. It is an advisory lock (flock) on the recording file itself, so it goes with the process:
// a program that is killed lets go of it.
class RecordingLock
{
public:
    // The lock on path, or null with the reason (naming the holder's process where it can be
    // found) in refusal.
    static std::unique_ptr<RecordingLock> take(const std::string &path, std::string &refusal);
    ~RecordingLock();
    RecordingLock(const RecordingLock &) = delete;
    RecordingLock &operator=(const RecordingLock &) = delete;

    // After the file of that name was replaced (an erase, or the undo or redo of one): the lock
    // moves to the file that now carries the name. False when it cannot.
    bool follow();
    const std::string &path() const { return path_; }

    // Who holds the lock on path: "tamrix-cli (process 1234)", or empty when it cannot be told.
    static std::string holderOf(const std::string &path);

private:
    RecordingLock(std::string path, int fd);

    std::string path_;
    int fd_;
};
