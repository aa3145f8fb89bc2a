/*
 * Takes, moves and tests the set of flock locks that together keep a second writer off a
 * recording. take() locks the name, then the target's name when the path is a link, and last the
 * file itself; a refusal on the way returns null, and the name locks gathered so far are released
 * with their vector. follow() exchanges only the file's lock when the name has come to carry
 * another file, while the name locks stay held. Files are matched by device and inode, not by the
 * text of their paths.
 */
#include "engine/format/RecordingLock.h"

#include "engine/format/LockHolder.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// flock does not need write access, so a read-only open is enough. With LOCK_NB a lock held
// elsewhere comes back at once as EWOULDBLOCK, which take() tells apart from other errors.
int lockedDescriptor(const std::string &path, int &error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may overwrite errno.
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    // Inode numbers are unique only within one device, so both must agree.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name itself and, when it is a link, the name it leads to.
std::vector<std::string> namesOf(const std::string &path)
{
    std::vector<std::string> names {path};
    struct stat st
    {
    };
    char target[PATH_MAX];
    // For a link that leads nowhere realpath fails, and only the link's own name is returned.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
        && ::realpath(path.c_str(), target) != nullptr) {
        names.emplace_back(target);
    }
    return names;
}

std::string heldMessage(const std::string &path, const std::string &holder)
{
    return path + " is open for writing in "
        + (holder.empty() ? std::string("another program") : holder)
        + "; it can be written by one program at a time. Close it there first.";
}

// A folder that is missing has no names to lock; one this user cannot write has none this user
// could change, and no undo journal either: the file's own lock is all there is to take.
bool noNameToLock(int error)
{
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM
        || error == EROFS;
}

} // namespace

RecordingLock::RecordingLock(std::string path, std::vector<RecordingNameLock> names, int fd)
    : path_(std::move(path))
    , names_(std::move(names))
    , fd_(fd)
{
}

RecordingLock::~RecordingLock()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::unique_ptr<RecordingLock> RecordingLock::take(const std::string &path, std::string &refusal)
{
    std::vector<RecordingNameLock> names;
    for (const std::string &name : namesOf(path)) {
        RecordingNameLock lock(name);
        const RecordingNameLock::Outcome outcome = lock.take();
        if (outcome == RecordingNameLock::Outcome::Held) {
            refusal = heldMessage(path, lockHolderOf(lock.holderDevice(), lock.holderInode()));
            return nullptr;
        }
        if (outcome == RecordingNameLock::Outcome::Failed && !noNameToLock(lock.error())) {
            refusal = "Cannot take the writer's lock on " + path + " (" + lock.file()
                + "): " + std::strerror(lock.error()) + ".";
            return nullptr;
        }
        if (outcome == RecordingNameLock::Outcome::Taken) {
            // Moving empties the local lock of its descriptor; otherwise its destructor would
            // remove the lock file at the end of this pass.
            names.push_back(std::move(lock));
        }
    }
    int error = 0;
    const int fd = lockedDescriptor(path, error);
    // With ENOENT fd is -1 and the object holds name locks only, until follow() finds a file to
    // lock.
    if (fd >= 0 || error == ENOENT) {
        return std::unique_ptr<RecordingLock>(new RecordingLock(path, std::move(names), fd));
    }
    if (error != EWOULDBLOCK) {
        refusal = "Cannot open " + path + ": " + std::strerror(error) + ".";
        return nullptr;
    }
    struct stat st
    {
    };
    // The file may have gone since the refusal; the holder is then left empty and the message says
    // "another program".
    refusal = heldMessage(
        path, ::stat(path.c_str(), &st) == 0 ? lockHolderOf(st.st_dev, st.st_ino) : std::string());
    return nullptr;
}

bool RecordingLock::follow()
{
    struct stat mine
    {
    };
    struct stat named
    {
    };
    // This test must come before locking: flock belongs to each separate open, so opening the same
    // file again would be refused by the lock this object already holds.
    if (fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &named) == 0
        && sameFile(mine, named)) {
        return true; // the name still carries the locked file
    }
    int error = 0;
    const int fd = lockedDescriptor(path_, error);
    // The old descriptor is still open here, so a failed move keeps the lock on the former file.
    if (fd < 0) {
        return false;
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
    return true;
}

bool RecordingLock::covers(const std::string &path) const
{
    struct stat mine
    {
    };
    struct stat named
    {
    };
    if (fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &named) == 0
        && sameFile(mine, named)) {
        return true;
    }
    // The names decide when no file is locked yet, or when the name now carries a different file
    // from the locked one.
    for (const std::string &name : namesOf(path)) {
        for (const RecordingNameLock &held : names_) {
            if (held.isOn(name)) {
                return true;
            }
        }
    }
    return false;
}
