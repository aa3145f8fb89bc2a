#pragma once

#include "engine/format/RecordingNameLock.h"

#include <memory>
#include <string>
#include <vector>

// The writer's lock on a recording: while one process (the window or tamrix-cli) holds it, no
// other may record into the recording, change its header or undo a step; readers never ask for
// it. It is made of advisory locks (flock), so it goes with the process: a program that is
// killed lets go of it. One is on the recording file itself, which any name of the file finds;
// the others are on its name (RecordingNameLock), and on the name a link leads to, which the
// undo journal beside it goes with: a file renamed over the recording during a take, or a link
// changed to lead elsewhere, does not let a second writer in.
class RecordingLock
{
public:
    // The lock on path, or null with the reason (naming the holder's process where it can be
    // found) in refusal. A name with no file yet is locked by its name alone, for the program
    // that makes the file; follow() then takes the file too.
    static std::unique_ptr<RecordingLock> take(const std::string &path, std::string &refusal);
    ~RecordingLock();
    RecordingLock(const RecordingLock &) = delete;
    RecordingLock &operator=(const RecordingLock &) = delete;

    // After the file of that name was made or replaced (a new recording, an erase, or the undo or
    // redo of one): the lock moves to the file that now carries the name. False when it cannot.
    bool follow();
    const std::string &path() const { return path_; }
    // Whether a lock on path would meet this one: path leads to the locked file or to one of the
    // locked names.
    bool covers(const std::string &path) const;

private:
    RecordingLock(std::string path, std::vector<RecordingNameLock> names, int fd);

    std::string path_;
    std::vector<RecordingNameLock> names_;
    int fd_;
};
