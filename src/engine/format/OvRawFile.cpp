/*
 * Reads and writes one named file from a position it keeps itself, opening the file at the first
 * transfer. Init must come first, since it stores the mode, name and write-through choice that the
 * later calls depend on. Each ReadFile or WriteFile passes through prepareTransfer, which checks
 * the request, opens the file if need be and sets the position, and then through a loop that
 * carries on after partial transfers. Misuse is told in a message box of the host, while a failing
 * open, read or write shows no message and comes back as false.
 */
#include "engine/format/OvRawFile.h"

#include "engine/format/MessageHost.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // For "  ab " the first letter is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters are
    // kept.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool equalIgnoringCase(const std::string &a, const std::string &b)
{
    // The characters are taken as unsigned because tolower is undefined for negative values other
    // than EOF, which bytes above 127 can become as plain char.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

int openFlags(int32_t mode, bool writeThrough)
{
    int flags = O_CLOEXEC;
    switch (mode) {
    case OvRawFile::Read:
        // Returns before the write-through flag is considered, as a descriptor that only reads has
        // nothing to write through.
        return flags | O_RDONLY;
    case OvRawFile::Write:
        // Write mode empties an existing file at each open; the default case below keeps its
        // contents.
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    default:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // With O_DSYNC each write returns only once the system reports its data as stored on the
    // device.
    return writeThrough ? flags | O_DSYNC : flags;
}

int openRetrying(const std::string &name, int flags)
{
    int fd;
    do {
        fd = ::open(name.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

OvRawFile::OvRawFile(MessageHost &host)
    : host_(host)
{
}

OvRawFile::~OvRawFile()
{
    CloseFile();
}

void OvRawFile::Init(int32_t pOpenMode, const std::string &pFilename, bool pWriteThrough)
{
    // Closed before the arguments are looked at, so the old descriptor does not leak, and a
    // refused mode still leaves the file closed.
    if (initialised_ && fd_ >= 0)
        CloseFile();
    if (pOpenMode != Read && pOpenMode != Write && pOpenMode != ReadWrite) {
        showMessage("OvRawFile: Illegal open mode: " + std::to_string(pOpenMode));
        return;
    }
    openMode_ = pOpenMode;
    if (pFilename.empty())
        return;
    fileName_ = pFilename;
    initialised_ = true;
    writeThrough_ = pWriteThrough;
}

bool OvRawFile::OpenFile()
{
    if (!initialised_)
        return false;
    // Makes repeated calls harmless: prepareTransfer calls this for each transfer, and a second
    // real open in Write mode would empty the file again.
    if (fd_ >= 0)
        return true;
    const int fd = openRetrying(fileName_, openFlags(openMode_, writeThrough_));
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // The descriptor goes into fd_ only after this succeeds, so a failure here must close it or it
    // would leak.
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    // Taken once per open; EndOfFile measures against this value.
    sizeAtOpen_ = info.st_size;
    return true;
}

bool OvRawFile::CloseFile()
{
    if (!initialised_ || fd_ < 0)
        return false;
    // A failed close cannot be retried on Linux (the descriptor is gone either way).
    ::close(fd_);
    fd_ = -1;
    return true;
}

bool OvRawFile::ReadFile(std::span<int16_t> pBuffer, int64_t pNoOfBytes, int64_t pPosition)
{
    return readBytes(pBuffer.data(), pBuffer.size_bytes(), pNoOfBytes, pPosition);
}

bool OvRawFile::ReadFile(std::span<uint8_t> pBuffer, int64_t pNoOfBytes, int64_t pPosition)
{
    return readBytes(pBuffer.data(), pBuffer.size_bytes(), pNoOfBytes, pPosition);
}

bool OvRawFile::WriteFile(std::span<const int16_t> pBuffer, int64_t pNoOfBytes, int64_t pPosition)
{
    return writeBytes(pBuffer.data(), pBuffer.size_bytes(), pNoOfBytes, pPosition);
}

bool OvRawFile::WriteFile(std::span<const uint8_t> pBuffer, int64_t pNoOfBytes, int64_t pPosition)
{
    return writeBytes(pBuffer.data(), pBuffer.size_bytes(), pNoOfBytes, pPosition);
}

bool OvRawFile::readBytes(void *data, std::size_t spanBytes, int64_t noOfBytes, int64_t pPosition)
{
    if (!prepareTransfer(false, spanBytes, noOfBytes, pPosition))
        return false;
    auto *bytes = static_cast<char *>(data);
    int64_t done = 0;
    bool ok = true;
    while (done < noOfBytes) {
        // pread takes its offset from position_ and leaves the descriptor's own offset alone. If
        // 1000 bytes are wanted and 600 arrive, the next round asks for 400 at position_ + 600.
        const ssize_t got = ::pread(fd_, bytes + done, noOfBytes - done, position_ + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break; // the end of the file, or an error
        done += got;
    }
    // The bytes that did arrive count even after an error. Reaching the end of the file is no
    // error: the call returns true and only noOfBytesRead_ shows that less was read.
    noOfBytesRead_ = done;
    position_ += done;
    return ok;
}

bool OvRawFile::writeBytes(const void *data, std::size_t spanBytes, int64_t noOfBytes,
                           int64_t pPosition)
{
    if (!prepareTransfer(true, spanBytes, noOfBytes, pPosition))
        return false;
    const auto *bytes = static_cast<const char *>(data);
    int64_t done = 0;
    while (done < noOfBytes) {
        const ssize_t put = ::pwrite(fd_, bytes + done, noOfBytes - done, position_ + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break; // a full disk or another failure: the write is incomplete
        done += put;
    }
    noOfBytesWritten_ = done;
    position_ += done;
    // Unlike a read, a write that stops short is a failure, though position_ has already moved
    // past the part that was written.
    return done == noOfBytes;
}

bool OvRawFile::prepareTransfer(bool forWrite, std::size_t spanBytes, int64_t &noOfBytes,
                                int64_t pPosition)
{
    if (!initialised_) {
        showMessage("OvRawFile: Init function not called - no filename exists.");
        return false;
    }
    const bool modeAllows = forWrite ? openMode_ != Read : openMode_ != Write;
    if (!modeAllows) {
        showMessage(std::string("OvRawFile: Illegal open mode for ") + (forWrite ? "write" : "read")
                    + " operation: " + std::to_string(openMode_));
        return false;
    }
    // -1 stands for the whole buffer. The count is a reference, so the caller's transfer loop gets
    // the resolved number.
    if (noOfBytes == -1)
        noOfBytes = static_cast<int64_t>(spanBytes);
    // The negative test has to come first, because the cast would turn a negative count into a
    // huge one.
    if (noOfBytes < 0 || static_cast<uint64_t>(noOfBytes) > spanBytes) {
        showMessage("OvRawFile: Illegal number of bytes for a buffer of "
                    + std::to_string(spanBytes) + " bytes: " + std::to_string(noOfBytes));
        return false;
    }
    if (pPosition < -1) {
        showMessage("OvRawFile: Illegal file position: " + std::to_string(pPosition));
        return false;
    }
    if (!OpenFile())
        return false;
    // -1 carries on from where the last transfer or seek left off. The position moves only after a
    // successful open, so a refused request leaves it unchanged.
    if (pPosition != -1)
        moveTo(pPosition);
    return true;
}

bool OvRawFile::TruncateFile(int64_t length)
{
    // Does not open the file itself; it has to be open already. position_ stays where it was, even
    // beyond the new end.
    if (fd_ < 0)
        return false;
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool OvRawFile::EndOfFile()
{
    if (!initialised_) {
        showMessage("OvRawFile: Init function not called - no file is open.");
        return false;
    }
    // Compared with the length at the last open, so bytes appended since then do not push the end
    // further out.
    return position_ >= sizeAtOpen_;
}

int64_t OvRawFile::LengthOfFile()
{
    if (!initialised_) {
        showMessage("OvRawFile: Init function not called - no filename exists.");
        return 0;
    }
    struct stat info
    {
    };
    // A closed file is measured by name and not opened for it, since opening in Write mode would
    // empty it.
    const int rc = fd_ >= 0 ? ::fstat(fd_, &info) : ::stat(fileName_.c_str(), &info);
    // 0 can mean an empty file or one whose length could not be found.
    return rc == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

void OvRawFile::SeekFile(int64_t pLoc)
{
    if (pLoc < 0) {
        showMessage("OvRawFile: Illegal file position: " + std::to_string(pLoc));
        return;
    }
    moveTo(pLoc);
}

bool OvRawFile::IsOpen(const std::string &pFilename) const
{
    if (fd_ < 0)
        return false;
    // An empty name asks whether this object has a file open at all.
    if (pFilename.empty())
        return true;
    return equalIgnoringCase(fileName_, trimmed(pFilename));
}

void OvRawFile::moveTo(int64_t position)
{
    // Only real changes of position count as seeks, so transfers that follow on from each other
    // leave seekCount_ alone. No system call is made here; the next transfer uses the new
    // position.
    if (position == position_)
        return;
    position_ = position;
    ++seekCount_;
}

void OvRawFile::showMessage(const std::string &text)
{
    host_.messageBox(text, MessageButtons::Ok);
}
