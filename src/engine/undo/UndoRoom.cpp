#include "engine/undo/UndoRoom.h"

#include "engine/format/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// What a file takes beyond its bytes: its last block, and the blocks that map the others.
constexpr int64_t slackBytes = 64 << 10;

std::string mebibytes(int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1 << 20));
    return text;
}

// The largest file this process may write (ulimit -f); nothing when there is no limit.
std::optional<int64_t> fileSizeLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<int64_t>(limit.rlim_cur);
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool onOneFileSystem(const std::string &a, const std::string &b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(folderOf(a).c_str(), &first) == 0 && ::stat(folderOf(b).c_str(), &second) == 0
        && first.st_dev == second.st_dev;
}

std::string pastLimit(const char *what, int64_t limit)
{
    return std::string(what) + " would reach past this program's file-size limit of "
        + mebibytes(limit) + " (ulimit -f)";
}

// Empty when free space for bytes is there, or when the file system does not say.
std::string shortOfSpace(int64_t bytes, const std::string &path, const FreeSpaceProbe &freeSpace)
{
    const std::optional<int64_t> free = freeSpace(path);
    if (!free || *free >= bytes) {
        return {};
    }
    return "it needs " + mebibytes(bytes) + " in " + folderOf(path) + ", where "
        + mebibytes(std::max<int64_t>(*free, 0)) + " is free";
}

} // namespace

std::vector<Extent> tailPieces(int fd, int64_t from, int64_t to)
{
    std::vector<Extent> pieces;
    for (int64_t at = dataFrom(fd, from, to); at < to;) {
        const int64_t hole = holeFrom(fd, at, to);
        const int64_t stop = std::min(at + tailChunkBytes, hole > at ? hole : to);
        pieces.push_back({at, 1, static_cast<uint32_t>(stop - at), 0});
        at = dataFrom(fd, stop, to);
    }
    return pieces;
}

SwapNeeds needsOfApply(const ImageScan &scan, int fd)
{
    const int64_t length = std::max<int64_t>(lengthOfOpenFile(fd), 0);
    SwapNeeds needs;
    int64_t records = 0;
    int64_t data = 0;
    for (const ImageScan::Record &record : scan.records) {
        const Extent &e = record.extent;
        const int64_t end = e.offset + e.span();
        needs.writeEnd = std::max(needs.writeEnd, end);
        // Only what is written past the present end takes more of the disk; a longer length
        // alone is a hole.
        needs.growth += std::max<int64_t>(end - std::max(e.offset, length), 0);
        const int64_t kept = e.clippedTo(length).dataBytes();
        if (kept > 0) {
            ++records;
            data += kept;
        }
    }
    for (const Extent &piece : tailPieces(fd, scan.info.length, length)) {
        ++records;
        data += piece.dataBytes();
    }
    needs.imageBytes = imageFileBytes(records, data);
    if (scan.info.length > length) {
        needs.writeEnd = std::max(needs.writeEnd, scan.info.length);
    }
    return needs;
}

RoomVerdict roomFor(const SwapNeeds &needs, const std::string &recording,
                    const std::string &imagePath, const FreeSpaceProbe &freeSpace)
{
    RoomVerdict room;
    const std::optional<int64_t> limit = fileSizeLimit();
    const int64_t growth = needs.growth > 0 ? needs.growth + slackBytes : 0;
    if (limit && needs.writeEnd > *limit) {
        room.applyShort = pastLimit("the recording", *limit);
    } else if (growth > 0) {
        room.applyShort = shortOfSpace(growth, recording, freeSpace);
    }
    if (needs.imageBytes <= 0) {
        return room;
    }
    if (limit && needs.imageBytes > *limit) {
        room.imageShort = pastLimit("the image", *limit);
        return room;
    }
    // On one file system the image and the growth of the recording share the free space.
    const int64_t image
        = needs.imageBytes + slackBytes + (onOneFileSystem(recording, imagePath) ? growth : 0);
    room.imageShort = shortOfSpace(image, imagePath, freeSpace);
    return room;
}

bool isRoomError(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}
