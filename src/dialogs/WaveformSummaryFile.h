#pragma once

#include "dialogs/WaveformSummary.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The bytes of a cached summary and the file that holds them. A cache file is a copy of work that
// can be done again, so it is trusted for nothing: its own content is checked whole before
// anything is allocated for it, and only a regular file of exactly the length the summary of the
// recording must have is read at all.
namespace WaveformSummaryFile {

// The magic at the start of every cache file and the checksum of the rest, its body.
constexpr size_t HeadBytes = 16;

// What a cache file says about itself.
struct Stored
{
    SummaryKey key;
    WaveformSummary summary;
};

// The length of the file that encode makes of a summary of `tracks` tracks and `frames` frames
// for a recording whose canonical path is `pathBytes` long.
int64_t encodedSize(size_t pathBytes, int tracks, int64_t frames);

std::vector<char> encode(const SummaryKey &key, const WaveformSummary &summary);
// Writes the checksum of the body into the head of `bytes`, which are at least HeadBytes long.
void seal(std::span<char> bytes);
// False when `bytes` are not a whole, undamaged summary written on a machine like this one.
bool decode(std::span<const char> bytes, Stored &out);

// True when `file` holds a summary of the recording as `key` and `layout` describe it now.
bool load(const std::string &file, const SummaryKey &key, const RecordingLayout &layout,
          WaveformSummary &summary);
// Replaces `file` by a new one through a temporary file beside it, so that a reader never sees
// half of it and a link planted in its place is replaced rather than followed.
bool save(const std::string &file, const SummaryKey &key, const WaveformSummary &summary);

} // namespace WaveformSummaryFile
