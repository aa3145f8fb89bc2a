/*
 * Wraps POSIX file calls in two layers: a move-only owner of one descriptor, and free functions
 * that work on a bare descriptor or a path. The openers pass the result of open straight to the
 * owner, so a failed open shows as isOpen() being false, with errno left to give the cause. The
 * transfers carry their own offset through pread and pwrite and leave the descriptor's file
 * position alone, whereas the hole queries move it through lseek.
 */
#include "engine/format/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

PosixFile::~PosixFile()
{
    close();
}

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
PosixFile::PosixFile(PosixFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

PosixFile &PosixFile::operator=(PosixFile &&other) noexcept
{
    // Without this test a self-move would close the file and leave the object empty.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PosixFile PosixFile::openForReading(const std::string &path)
{
    // O_NONBLOCK keeps a pipe given a recording's name from stalling the caller in open; it
    // changes nothing for regular files.
    return PosixFile(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

PosixFile PosixFile::openForReadWrite(const std::string &path)
{
    // No O_CREAT: rewriting the header of a recording that has vanished must fail, not leave a
    // header-only file in its place.
    return PosixFile(::open(path.c_str(), O_RDWR | O_CLOEXEC));
}

PosixFile PosixFile::createEmpty(const std::string &path)
{
    return PosixFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

PosixFile PosixFile::createUnnamedBeside(const std::string &path)
{
    const std::filesystem::path beside(path);
    const std::string folder = beside.has_parent_path() ? beside.parent_path().string() : ".";
    std::error_code ignored;
    // A folder whose file system does not support O_TMPFILE makes open fail, which sends the loop
    // on to the temporary folder.
    for (const std::string &in : {folder, std::filesystem::temp_directory_path(ignored).string()}) {
        PosixFile file(::open(in.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (file.isOpen()) {
            return file;
        }
    }
    return {};
}

bool PosixFile::close()
{
    if (fd_ < 0) {
        return false;
    }
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    const int result = ::close(std::exchange(fd_, -1));
    // errno means something only after a failed close, so the result is tested first.
    return result == 0 || errno == EINTR;
}

int64_t readUpToAt(int fd, std::span<uint8_t> bytes, int64_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Each pass asks for the remainder only: if 10 bytes at offset 100 first yield 4, the next
        // call wants 6 at offset 104.
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool readExactlyAt(int fd, std::span<uint8_t> bytes, int64_t offset)
{
    // Both a short count and -1 differ from the size asked for, so one comparison covers end of
    // file and failure.
    return readUpToAt(fd, bytes, offset) == static_cast<int64_t>(bytes.size());
}

bool writeExactlyAt(int fd, std::span<const uint8_t> bytes, int64_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

int64_t lengthOfOpenFile(int fd)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

int64_t dataFrom(int fd, int64_t at, int64_t end)
{
    const off_t found = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (found < 0) {
        // Any other error answers `at`, and holeFrom answers `end` on error, so without hole
        // support the whole range passes for data and nothing in it is skipped.
        return errno == ENXIO ? end : at; // ENXIO: nothing but holes up to the end of the file
    }
    return std::min<int64_t>(found, end);
}

int64_t holeFrom(int fd, int64_t at, int64_t end)
{
    const off_t found = ::lseek(fd, static_cast<off_t>(at), SEEK_HOLE);
    return found < 0 ? end : std::min<int64_t>(found, end);
}

int64_t lengthOfNamedFile(const std::string &path)
{
    struct stat st
    {
    };
    // Only a regular file counts: a folder or a pipe of that name gives -1 like a missing one.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void syncFolder(const std::string &folder)
{
    // Best effort: a folder that cannot be opened or synced is not reported to the caller.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
