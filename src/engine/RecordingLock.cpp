/*
 * Keeps a recording to one writer by holding an flock on an open descriptor of the file itself.
 * The file is opened and locked without waiting; the object then owns the descriptor, and closing
 * it gives the lock up. When the lock is held elsewhere, the refusal names the holder by matching
 * device and inode against /proc/locks.
 */
#include "engine/RecordingLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

int lockedDescriptor(const std::string &path, int &error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno; take tells a held lock from other
        // failures by this value.
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string processName(const std::string &pid)
{
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return (name.empty() ? "a process" : name) + " (process " + pid + ")";
}

} // namespace

RecordingLock::RecordingLock(std::string path, int fd)
    : path_(std::move(path))
    , fd_(fd)
{
}

RecordingLock::~RecordingLock()
{
    ::close(fd_);
}

std::unique_ptr<RecordingLock> RecordingLock::take(const std::string &path, std::string &refusal)
{
    int error = 0;
    const int fd = lockedDescriptor(path, error);
    if (fd >= 0) {
        return std::unique_ptr<RecordingLock>(new RecordingLock(path, fd));
    }
    if (error != EWOULDBLOCK) {
        refusal = "Cannot open " + path + ": " + std::strerror(error) + ".";
        return nullptr;
    }
    const std::string holder = holderOf(path);
    refusal = path + " is open for writing in "
        + (holder.empty() ? std::string("another program") : holder)
        + "; it can be written by one program at a time. Close it there first.";
    return nullptr;
}

bool RecordingLock::follow()
{
    int error = 0;
    // The new file is locked before the old descriptor is closed, so a failure leaves the old lock
    // held. An flock belongs to its open file description, so this also fails while the path still
    // names the file already locked.
    const int fd = lockedDescriptor(path_, error);
    if (fd < 0) {
        return false;
    }
    ::close(fd_);
    fd_ = fd;
    return true;
}

// /proc/locks lists each lock with its process and the device and inode of its file.
std::string RecordingLock::holderOf(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    std::ostringstream id;
    // Device numbers are hex padded to two digits, the inode decimal: major 8, minor 1, inode 1234
    // gives 08:01:1234. A width lasts for one output, so it is set again; the fill stays.
    id << std::hex;
    id.width(2);
    id.fill('0');
    id << major(st.st_dev) << ':';
    id.width(2);
    id << minor(st.st_dev) << ':' << std::dec << st.st_ino;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, type, advisory, mode, pid, file;
        words >> number >> type;
        if (type == "->") {
            continue; // a waiter, not a holder
        }
        words >> advisory >> mode >> pid >> file;
        if (type == "FLOCK" && file == id.str()) {
            return processName(pid);
        }
    }
    return {};
}
