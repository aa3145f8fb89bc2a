/*
 * Asks the file system of a file's folder how much room is left.
 */
#include "engine/format/FreeSpace.h"

#include <filesystem>
#include <sys/statvfs.h>

std::optional<int64_t> freeBytesBeside(const std::string &file)
{
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    struct statvfs fs
    {
    };
    // A bare file name has an empty parent path, which means the current folder.
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}
