#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// A file descriptor that closes itself. The header operations use it for their few whole-record
// transfers; the runs go through OvRawFile instead.
class PosixFile
{
public:
    PosixFile() = default;
    explicit PosixFile(int fd)
        : fd_(fd)
    {
    }
    ~PosixFile();
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;
    PosixFile(PosixFile &&other) noexcept;
    PosixFile &operator=(PosixFile &&other) noexcept;

    static PosixFile openForReading(const std::string &path);
    static PosixFile openForReadWrite(const std::string &path);
    // Replaces any file of that name by an empty one.
    static PosixFile createEmpty(const std::string &path);
    // A file of no name, for reading and writing, in the folder of `path` (where the room for
    // that file is), else in the system's temporary folder: nothing is left of it however its
    // writer ends. Not open when neither folder takes one (errno tells).
    static PosixFile createUnnamedBeside(const std::string &path);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Closes now and says whether the system accepted it; a later close does nothing.
    bool close();

private:
    int fd_ = -1;
};

// Reads up to bytes.size() bytes at offset, retrying short reads and interruptions: fewer only at
// the end of the file. The bytes read, or -1 on failure (errno tells).
int64_t readUpToAt(int fd, std::span<uint8_t> bytes, int64_t offset);
// Transfers exactly bytes.size() bytes at offset, retrying short transfers and interruptions.
// A read that meets the end of the file first is a failure.
bool readExactlyAt(int fd, std::span<uint8_t> bytes, int64_t offset);
bool writeExactlyAt(int fd, std::span<const uint8_t> bytes, int64_t offset);

// Length of an open file, or -1.
int64_t lengthOfOpenFile(int fd);
// Length of a named file, or -1 when it cannot be found.
int64_t lengthOfNamedFile(const std::string &path);

// Where the file's holes (stretches never written, which read as zeros and take no disk) begin
// and end, within [at, end): the first byte from `at` on that may hold data, or `end`; and the
// first byte from `at` on that lies in a hole, or `end`. A file system that keeps no holes has
// data everywhere.
int64_t dataFrom(int fd, int64_t at, int64_t end);
int64_t holeFrom(int fd, int64_t at, int64_t end);

// Makes the names in a folder (a file made, renamed or removed) last through a crash.
void syncFolder(const std::string &folder);

// A program that writes recordings calls this first: past a file-size limit (ulimit -f) a write
// then fails with EFBIG, which every writer reports and cleans up after as it does a full disk,
// instead of the system's SIGXFSZ ending the program in the middle of a block.
void ignoreFileSizeSignal();
