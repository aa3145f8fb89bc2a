/*
 * Backs libsndfile's file callbacks with pread and pwrite on one descriptor, keeping the file
 * position in the object rather than in the kernel. Zeros that would land at or beyond written_
 * only move position_ and end_, so the disk file can be shorter than the length reported to
 * libsndfile. That makes finish() a necessary last step, after the final write, to stretch the
 * file to end_. The first error code sticks, and finish() reports it even when its own work
 * succeeds.
 */
#include "soundfile/CheckedFileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

CheckedFileIo &io(void *user)
{
    return *static_cast<CheckedFileIo *>(user);
}

SF_VIRTUAL_IO ioTable = {
    [](void *user) { return io(user).length(); },
    [](sf_count_t offset, int whence, void *user) { return io(user).seek(offset, whence); },
    [](void *data, sf_count_t bytes, void *user) { return io(user).read(data, bytes); },
    [](const void *data, sf_count_t bytes, void *user) { return io(user).write(data, bytes); },
    [](void *user) { return io(user).tell(); },
};

} // namespace

SF_VIRTUAL_IO *CheckedFileIo::table()
{
    return &ioTable;
}

std::string CheckedFileIo::reason() const
{
    return failure_ != 0 ? std::strerror(failure_) : "";
}

void CheckedFileIo::note(int code)
{
    if (failure_ == 0) {
        // failure_ doubles as the failed flag, so a code of 0 must become a real error or it would
        // pass for success.
        failure_ = code != 0 ? code : EIO;
    }
}

sf_count_t CheckedFileIo::length()
{
    return end_;
}

sf_count_t CheckedFileIo::seek(sf_count_t offset, int whence)
{
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = position_;
    } else if (whence == SEEK_END) {
        base = end_;
    } else if (whence != SEEK_SET) {
        note(EINVAL);
        return -1;
    }
    if (base + offset < 0) {
        note(EINVAL);
        return -1;
    }
    // A position beyond end_ is allowed; end_ itself grows only when something is written there.
    position_ = base + offset;
    return position_;
}

sf_count_t CheckedFileIo::read(void *data, sf_count_t bytes)
{
    sf_count_t done = 0;
    while (done < bytes) {
        const ssize_t got
            = ::pread(fd_, static_cast<char *>(data) + done, size_t(bytes - done), position_);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            note(errno);
            break;
        }
        if (got == 0) {
            // What lies past the end of the disk file is the hole silence left there.
            const sf_count_t zeros = std::clamp<sf_count_t>(end_ - position_, 0, bytes - done);
            // With end_ at 1000 and 600 bytes on disk, a read of 500 at 400 gets 200 from pread
            // and 300 zeros here.
            std::memset(static_cast<char *>(data) + done, 0, size_t(zeros));
            done += zeros;
            position_ += zeros;
            break;
        }
        done += got;
        position_ += got;
    }
    return done;
}

// Zeros where nothing has been written yet need not be written: the file reads them there.
bool CheckedFileIo::skipSilence(const void *data, sf_count_t bytes)
{
    const auto *bytesAt = static_cast<const char *>(data);
    // Below written_ zeros must replace older data, so they are really written. A first byte of 0
    // and a block equal to itself shifted by one byte mean it is all zeros.
    if (position_ < written_ || bytes < 1 || bytesAt[0] != 0
        || std::memcmp(bytesAt, bytesAt + 1, size_t(bytes - 1)) != 0) {
        return false;
    }
    position_ += bytes;
    end_ = std::max(end_, position_);
    return true;
}

// A short write is followed by another, which then says why the rest did not fit.
sf_count_t CheckedFileIo::write(const void *data, sf_count_t bytes)
{
    if (skipSilence(data, bytes)) {
        return bytes;
    }
    sf_count_t done = 0;
    while (done < bytes) {
        const ssize_t put = ::pwrite(fd_, static_cast<const char *>(data) + done,
                                     size_t(bytes - done), position_);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            // A pwrite that returns 0 sets no errno, so a full disk is recorded as the reason.
            note(put < 0 ? errno : ENOSPC);
            break;
        }
        done += put;
        position_ += put;
    }
    // Rewriting a header after seeking back leaves position_ low; the maximum keeps both ends from
    // shrinking.
    written_ = std::max(written_, position_);
    end_ = std::max(end_, position_);
    return done;
}

sf_count_t CheckedFileIo::tell()
{
    return position_;
}

bool CheckedFileIo::finish()
{
    // This can only lengthen the file, since end_ lies past the last byte written.
    if (end_ > written_ && ::ftruncate(fd_, end_) != 0) {
        note(errno);
    }
    return !failed();
}
