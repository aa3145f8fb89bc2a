#pragma once

#include <sndfile.h>

#include <memory>

// An open libsndfile stream; closing it is the deleter's job.
struct SndfileCloser
{
    void operator()(SNDFILE *file) const noexcept { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Closes the stream now and says whether libsndfile finished it without an error.
inline bool closeSndfile(SndfilePtr &file)
{
    return !file || sf_close(file.release()) == 0;
}
