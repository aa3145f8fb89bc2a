#include "engine/format/RecordingNameLock.h"

#include "engine/format/SideFileName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each retry means another program let go of the name between our open and our lock; a few in
// a row mean something keeps replacing the file, and the name is not taken.
constexpr int Attempts = 8;

std::string lockFileOf(const std::string &recording)
{
    return sideFileName(recording, ".", ".lock");
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

RecordingNameLock::RecordingNameLock(const std::string &recording)
    : file_(lockFileOf(recording))
{
}

RecordingNameLock::RecordingNameLock(RecordingNameLock &&other) noexcept
    : file_(std::move(other.file_))
    , fd_(other.fd_)
    , error_(other.error_)
    , device_(other.device_)
    , inode_(other.inode_)
{
    other.fd_ = -1;
}

// Removed while still locked, and only when the name still leads to our file: a program that
// opened it meanwhile finds its file gone from the folder and opens the name anew.
RecordingNameLock::~RecordingNameLock()
{
    if (fd_ < 0) {
        return;
    }
    struct stat mine
    {
    };
    struct stat named
    {
    };
    if (::fstat(fd_, &mine) == 0 && ::lstat(file_.c_str(), &named) == 0 && sameFile(mine, named)) {
        ::unlink(file_.c_str());
    }
    ::close(fd_);
}

bool RecordingNameLock::isOn(const std::string &recording) const
{
    struct stat mine
    {
    };
    struct stat named
    {
    };
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0
        && ::lstat(lockFileOf(recording).c_str(), &named) == 0 && sameFile(mine, named);
}

RecordingNameLock::Outcome RecordingNameLock::take()
{
    for (int i = 0; i < Attempts; ++i) {
        const Outcome outcome = attempt();
        if (outcome != Outcome::Failed || error_ != ESTALE) {
            return outcome;
        }
    }
    return Outcome::Failed;
}

RecordingNameLock::Outcome RecordingNameLock::attempt()
{
    // Not following a link: a link planted under the lock's name must not make us create or lock
    // a file elsewhere.
    const int fd
        = ::open(file_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = errno;
        return Outcome::Failed;
    }
    struct stat opened
    {
    };
    struct stat named
    {
    };
    const bool statted = ::fstat(fd, &opened) == 0;
    if (!statted || !S_ISREG(opened.st_mode)) {
        error_ = statted ? EINVAL : errno;
        ::close(fd);
        return Outcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno;
        device_ = opened.st_dev;
        inode_ = opened.st_ino;
        ::close(fd);
        return error_ == EWOULDBLOCK ? Outcome::Held : Outcome::Failed;
    }
    if (::lstat(file_.c_str(), &named) != 0 || !sameFile(opened, named)) {
        error_ = ESTALE;
        ::close(fd);
        return Outcome::Failed;
    }
    fd_ = fd;
    return Outcome::Taken;
}
