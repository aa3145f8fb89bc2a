#pragma once

#include "engine/undo/UndoImage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The disk an undo or redo needs, told before its first byte is written: a full disk or a
// file-size limit (ulimit -f) met half-way would leave the recording in neither state.

// The bytes past an image's length go into the image taking it back in pieces of this size.
inline constexpr int64_t tailChunkBytes = 4 << 20;

struct SwapNeeds
{
    int64_t imageBytes = 0; // the image of what the apply overwrites, which takes it back
    int64_t growth = 0; // bytes written past the recording's present end
    int64_t writeEnd = 0; // just past the furthest byte the apply writes into the recording
};

// The bytes of the recording open as fd from `from` to `to` that the image taking an apply back
// keeps, in pieces of at most tailChunkBytes. Its holes stay out: the length the other side
// gives the recording makes them again, as holes.
std::vector<Extent> tailPieces(int fd, int64_t from, int64_t to);

// What applying the scanned image to the recording open as fd needs.
SwapNeeds needsOfApply(const ImageScan &scan, int fd);

// Bytes an ordinary user may still write beside the file at path (on the file system of its
// folder); nothing when the system does not say.
using FreeSpaceProbe = std::function<std::optional<int64_t>(const std::string &path)>;

struct RoomVerdict
{
    std::string applyShort; // why the recording cannot take the apply; empty when it can
    std::string imageShort; // why the image that takes it back cannot be kept; empty when it can
};

// The recording at recording, its image written at imagePath.
RoomVerdict roomFor(const SwapNeeds &needs, const std::string &recording,
                    const std::string &imagePath, const FreeSpaceProbe &freeSpace);

// A failed write that more room would have let through.
bool isRoomError(int error);
