/*
 * Reaches the journal's files by names relative to one folder descriptor, so a later change to the
 * folder's path does not redirect them. open and make yield that descriptor after checking link,
 * type and owner. openFile, openForAppend and refusalOf go through openChecked, which checks a
 * file once it is open, while remove, rename and exchange act on the name without that check.
 */
#include "engine/undo/JournalFolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOfPath(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // "take.wav" gives ".", "/take.wav" gives "/" and "/music/take.wav" gives "/music"; without
    // the middle case the root would come out as an empty path.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void syncPath(const std::string &folder)
{
    PosixFile fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.isOpen()) {
        ::fsync(fd.fd());
    }
}

std::string refusalOfFolder(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        return "it cannot be looked at";
    }
    // The effective user is compared, so a run as root is refused an ordinary user's folder too.
    if (st.st_uid != ::geteuid()) {
        return "it belongs to another user";
    }
    return {};
}

} // namespace

void syncFolderOf(const std::string &path)
{
    syncPath(folderOfPath(path));
}

std::string refusalOfOpenFile(int fd, bool alone)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        return "it cannot be looked at";
    }
    if (!S_ISREG(st.st_mode)) {
        return "it is not a plain file";
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to another user";
    }
    // Written through, a second name would carry the write to a file outside the journal.
    if (alone && st.st_nlink != 1) {
        return "it has other names";
    }
    return {};
}

JournalFolder JournalFolder::open(const std::string &path, std::string &problem)
{
    problem.clear();
    PosixFile fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen()) {
        // lstat below may overwrite errno, and both the problem text and the caller need the one
        // from the failed open.
        const int reason = errno;
        struct stat st
        {
        };
        // O_DIRECTORY looks at the link itself, so a link to a folder fails as no folder.
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            problem = "it is a link to another place";
        } else if (reason == ENOTDIR) {
            problem = "it is not a folder";
        } else if (reason != ENOENT) {
            problem = std::string("it cannot be opened: ") + std::strerror(reason);
        }
        errno = reason;
        return {};
    }
    problem = refusalOfFolder(fd.fd());
    return JournalFolder(problem.empty() ? std::move(fd) : PosixFile());
}

JournalFolder JournalFolder::make(const std::string &path, std::string &problem)
{
    // The journal holds copies of the user's sound: nobody else needs to read it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = std::string("it cannot be made: ") + std::strerror(errno);
        return {};
    }
    // mkdir also gives EEXIST for a file or a link of that name, so whatever was there already
    // must pass the same checks as in open.
    JournalFolder folder = open(path, problem);
    if (!folder.isOpen() && problem.empty()) {
        problem = "it vanished as it was made";
    }
    return folder;
}

PosixFile JournalFolder::openChecked(const std::string &name, int flags, bool alone,
                                     std::string &problem) const
{
    problem.clear();
    // O_NONBLOCK: a pipe planted under a step's name must not stall the open.
    PosixFile file(
        ::openat(fd(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.isOpen()) {
        problem = errno == ELOOP ? "it is a link to another place"
                                 : std::string("it cannot be opened: ") + std::strerror(errno);
        return file;
    }
    // The check looks at the descriptor, not the name, so the file checked is the file handed out
    // even if the name changes meanwhile.
    problem = refusalOfOpenFile(file.fd(), alone);
    return problem.empty() ? std::move(file) : PosixFile();
}

PosixFile JournalFolder::openFile(const std::string &name, std::string &problem) const
{
    return openChecked(name, O_RDONLY, false, problem);
}

PosixFile JournalFolder::openForAppend(const std::string &name, std::string &problem) const
{
    // Without O_TRUNC the bytes already there stay. A second hard link is refused here, though
    // reading allows it.
    return openChecked(name, O_WRONLY, true, problem);
}

// O_EXCL makes an existing name fail with EEXIST, a link included, so a caller replacing a file
// must remove the old one first.
PosixFile JournalFolder::createFile(const std::string &name) const
{
    return PosixFile(
        ::openat(fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

std::string JournalFolder::refusalOf(const std::string &name, bool alone) const
{
    std::string problem;
    const PosixFile file = openChecked(name, O_RDONLY, alone, problem);
    return problem;
}

bool JournalFolder::exists(const std::string &name) const
{
    struct stat st
    {
    };
    return ::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int64_t JournalFolder::sizeOf(const std::string &name) const
{
    struct stat st
    {
    };
    const bool plain
        = ::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    // 0 stands alike for an empty file, a missing one and anything that is not a regular file.
    return plain ? int64_t {st.st_size} : 0;
}

bool JournalFolder::remove(const std::string &name) const
{
    return ::unlinkat(fd(), name.c_str(), 0) == 0;
}

bool JournalFolder::rename(const std::string &from, const std::string &to) const
{
    return ::renameat(fd(), from.c_str(), fd(), to.c_str()) == 0;
}

bool JournalFolder::exchange(const std::string &name, const std::string &outsidePath) const
{
    bool done
        = ::renameat2(fd(), name.c_str(), AT_FDCWD, outsidePath.c_str(), RENAME_EXCHANGE) == 0;
    if (!done && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the exchange: three renames, the outside name empty for a moment.
        const std::string middle = name + ".x";
        // With name "a", the outside file goes to "a.x", "a" goes to the outside path, and "a.x"
        // becomes "a". The chain stops at the first rename that fails; if that is the second or
        // third, the outside file's content is still under "a.x".
        done = ::renameat(AT_FDCWD, outsidePath.c_str(), fd(), middle.c_str()) == 0
            && ::renameat(fd(), name.c_str(), AT_FDCWD, outsidePath.c_str()) == 0
            && rename(middle, name);
    }
    // The swap changes entries in both folders, so both are synced, and those syncs may overwrite
    // the errno that tells why it failed.
    const int reason = errno;
    sync();
    syncFolderOf(outsidePath);
    errno = reason;
    return done;
}

// Opening "." anew gives the listing its own read position, which a duplicate of fd() would share.
// The result includes "." and ".." and is in no set order.
std::vector<std::string> JournalFolder::names() const
{
    std::vector<std::string> found;
    // The listing gets a descriptor of its own: closedir closes it.
    const int own = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (dir == nullptr) {
        if (own >= 0) {
            ::close(own);
        }
        return found;
    }
    while (const dirent *entry = ::readdir(dir)) {
        found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return found;
}

void JournalFolder::sync() const
{
    ::fsync(fd());
}
