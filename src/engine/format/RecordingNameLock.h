#pragma once

#include <string>
#include <sys/types.h>

// The writer's lock on a recording's name, as opposed to its file: an advisory lock (flock) on a
// small hidden file beside the recording (.song.ovw.lock), made for the lock and removed when it
// is let go. A lock file left by a killed program holds no lock and is simply taken over; one
// that was removed or replaced while it was being taken is opened anew, so two programs never
// both hold a name.
class RecordingNameLock
{
public:
    enum class Outcome {
        Taken,
        Held, // by another program, named by holderDevice and holderInode
        Failed, // with errno in error
    };

    explicit RecordingNameLock(const std::string &recording);
    ~RecordingNameLock();
    RecordingNameLock(RecordingNameLock &&other) noexcept;
    RecordingNameLock &operator=(RecordingNameLock &&) = delete;
    RecordingNameLock(const RecordingNameLock &) = delete;

    Outcome take();
    int error() const { return error_; }
    dev_t holderDevice() const { return device_; }
    ino_t holderInode() const { return inode_; }
    const std::string &file() const { return file_; }
    // Whether this lock, taken, is the one on recording's name.
    bool isOn(const std::string &recording) const;

private:
    Outcome attempt();

    std::string file_;
    int fd_ = -1;
    int error_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};
