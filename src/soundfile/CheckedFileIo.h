#pragma once

#include <sndfile.h>

#include <string>

// libsndfile's file access for a writer, on a new, empty file whose descriptor it does not own.
// Some of libsndfile's encoders drop the result of their own writes (a page of Ogg, a frame of
// MP3), so a file cut short by a full disk or a file-size limit would pass for complete. Every
// write goes through here instead, and the first one that fails is kept with the system's reason,
// for the writer to ask after each call into libsndfile and after finish().
//
// Silence written past the end of what the file holds (a long stretch of tracks left empty)
// becomes a hole where the file system allows: it reads back as the same zeros and takes no room.
class CheckedFileIo
{
public:
    explicit CheckedFileIo(int fd)
        : fd_(fd)
    {
    }
    CheckedFileIo(const CheckedFileIo &) = delete;
    CheckedFileIo &operator=(const CheckedFileIo &) = delete;

    // The table for sf_open_virtual; its user data is this object, which must outlive the file.
    static SF_VIRTUAL_IO *table();

    bool failed() const { return failure_ != 0; }
    // The system's text for the first failure; empty when nothing failed.
    std::string reason() const;

    sf_count_t length();
    sf_count_t seek(sf_count_t offset, int whence);
    sf_count_t read(void *data, sf_count_t bytes);
    sf_count_t write(const void *data, sf_count_t bytes);
    sf_count_t tell();

    // Gives the file its whole length when it ends in a hole; false (and failed()) when the
    // system refuses.
    bool finish();

private:
    void note(int code);
    bool skipSilence(const void *data, sf_count_t bytes);

    const int fd_;
    int failure_ = 0; // errno of the first failed call
    sf_count_t position_ = 0;
    sf_count_t written_ = 0; // the end of what has been written
    sf_count_t end_ = 0; // the end of the file, holes included
};
