#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The first and last frame (from 1) of a stretch of a recording.
struct FrameSpan
{
    int64_t first = 0;
    int64_t last = 0;
};

// Where the tracks marked in `tracks` (entry t - 1 for track t) hold sound, a sample that is not
// 0, in the whole frames of the recording from frame `from` on: the first and the last frame that
// does, or nothing when they are silent there. A file that cannot be opened has no sound to lose;
// one that fails part-way counts as sound from `from` to its end, as nothing says otherwise.
//
// Reads in blocks, forwards to the first sound and backwards from the end to the last, so a
// recording whose tracks are busy costs two blocks whatever its length.
std::optional<FrameSpan> soundOnTracks(const std::string &path, int64_t headerLength,
                                       int32_t frameSize, int64_t from,
                                       const std::vector<bool> &tracks);
