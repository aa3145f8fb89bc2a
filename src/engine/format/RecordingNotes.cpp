/*
 * Builds the one-line notes shown about a recording that is cut short or cannot be written. One
 * works from the file's length alone, the other from the errno of a trial open that is closed
 * again at once; an empty optional means there is nothing to report.
 */
#include "engine/format/RecordingNotes.h"

#include "engine/format/PosixFile.h"
#include "engine/format/WaveFileHeader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char untouched[] = ", and nothing is written to it until you record.";

} // namespace

std::optional<std::string> damagedEndNote(const std::string &path, const std::string &name,
                                          int64_t headerLength, int32_t frameSize)
{
    const int64_t length = lengthOfNamedFile(path);
    const int64_t frameBytes = int64_t {frameSize} * 2;
    // A missing file has length -1 and stops here as well, and the test on frameBytes keeps the
    // modulo below from dividing by zero.
    if (length <= int64_t {WaveFileHeader::Size} || frameBytes < 2) {
        return std::nullopt;
    }
    if (length < headerLength) {
        return name + " ends at byte " + std::to_string(length)
            + ", before its sound begins at byte " + std::to_string(headerLength)
            + ": it opens empty" + untouched;
    }
    // With a frameSize of 8 a frame takes 16 bytes, so 100 bytes after the header leave a cut of 4
    // and 6 whole frames.
    const int64_t cut = (length - headerLength) % frameBytes;
    if (cut == 0) {
        return std::nullopt;
    }
    const int64_t whole = (length - headerLength) / frameBytes;
    return name + " ends " + std::to_string(cut) + " bytes into a frame of "
        + std::to_string(frameBytes) + ": its " + std::to_string(whole) + " whole frames play"
        + untouched;
}

std::optional<std::string> unwritableNote(const std::string &path, const std::string &name)
{
    // Only opening it says so: the permission bits do not stop root, an immutable file stops
    // everyone.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Kept at once, because building the text below may change errno.
    const int error = errno;
    // Other failures, such as a missing file, do not show that the file is write-protected, so
    // they give no note.
    if (error != EACCES && error != EPERM && error != EROFS && error != ETXTBSY) {
        return std::nullopt;
    }
    return name + " cannot be written (" + std::strerror(error)
        + "): it opens protected, to be played and mixed only.";
}
