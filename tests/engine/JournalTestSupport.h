#pragma once

// A step written into a recording as its writers write one, for tests that need a journal.

#include "engine/undo/JournalStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// Tracks 3 and 4 of frames 100 to 1099 of a four-track recording overwritten through the
// journal's entry point. Left unfinished, the step is what a writer killed during its take
// leaves behind. The tracks get value in every byte.
inline void overdubByHand(const std::string &path, bool finished = true, uint8_t value = 0x55)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    std::string error;
    auto step = JournalStep::begin(path, fd, StepKind::Overdub, 0b1100, error);
    ASSERT_TRUE(step) << error;
    const int64_t offset = 3000 + 99 * 8;
    ASSERT_TRUE(step->beforeWrite(offset, 1000 * 8, 8, 0b1100)) << step->error();
    std::vector<uint8_t> frames(1000 * 8);
    ASSERT_EQ(::pread(fd, frames.data(), frames.size(), offset), ssize_t(frames.size()));
    for (size_t f = 0; f < 1000; ++f) {
        std::fill_n(frames.begin() + std::ptrdiff_t(f * 8 + 4), 4, value);
    }
    ASSERT_EQ(::pwrite(fd, frames.data(), frames.size(), offset), ssize_t(frames.size()));
    if (finished) {
        ASSERT_TRUE(step->finish(int64_t {1} << 30)) << step->error();
    }
    step.reset();
    ::close(fd);
}
