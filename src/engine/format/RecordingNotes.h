#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a recording's file shows of itself when it is opened, each in one line that names the
// file by `name`; nothing when all is well. Neither looks at more than the file's length and
// whether it opens for writing, and neither changes the file.

// A file cut short: past its header but before its first frame (at headerLength), or inside its
// last frame. The whole frames before the cut are what plays.
std::optional<std::string> damagedEndNote(const std::string &path, const std::string &name,
                                          int64_t headerLength, int32_t frameSize);

// A file this program may read but not write (a read-only file or file system, an immutable
// file): it is shown protected.
std::optional<std::string> unwritableNote(const std::string &path, const std::string &name);
