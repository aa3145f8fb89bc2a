#include "engine/format/RecordingWrite.h"

#include "engine/format/PosixFile.h"

#include <cerrno>
#include <cstring>

// Writes the samples as raw bytes at the offset and, on failure, puts errno into words for the
// caller.
bool overwriteRecordingBytes(int fd, int64_t offset, std::span<const int16_t> samples,
                             std::string &error)
{
    errno = 0;
    if (writeExactlyAt(fd,
                       {reinterpret_cast<const uint8_t *>(samples.data()), samples.size_bytes()},
                       offset)) {
        return true;
    }
    // An errno still 0 is reported as a full disk.
    error = std::strerror(errno != 0 ? errno : ENOSPC);
    return false;
}
