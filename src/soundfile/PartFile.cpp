/*
 * Creates uniquely named temporary files beside a target and clears away those whose writer has
 * died. The name carries the writer's process id, which is all a later run needs to tell a
 * leftover from a part in use. Each creation first sweeps the target's folder, then tries new
 * names until one does not exist yet.
 */
#include "soundfile/PartFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string partPrefix(const fs::path &target)
{
    return "." + target.filename().string() + ".";
}

constexpr std::string_view partSuffix = ".part";

// The process that wrote a part, from the "PID-N" between the prefix and the suffix.
std::optional<pid_t> writerOf(const std::string &name, const std::string &prefix)
{
    // The prefix ends and the suffix begins with a dot, so for target "a" the name ".a.part"
    // matches both by sharing one. The length test rejects it, and keeps the subtraction below
    // from wrapping.
    if (!name.starts_with(prefix) || !name.ends_with(partSuffix)
        || name.size() <= prefix.size() + partSuffix.size()) {
        return std::nullopt;
    }
    const std::string_view middle(name.data() + prefix.size(),
                                  name.size() - prefix.size() - partSuffix.size());
    const size_t dash = middle.find('-');
    // "4321-7" passes; "-7", "4321-" and "4321-7-1" do not.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()
        || middle.find_first_not_of("0123456789-") != std::string_view::npos
        || middle.find('-', dash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, problem] = std::from_chars(middle.data(), middle.data() + dash, pid);
    // A number too large for pid_t fails here, and 0 is refused because kill would take it for a
    // process group.
    if (problem != std::errc() || end != middle.data() + dash || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

bool gone(pid_t pid)
{
    // Signal 0 only probes. A failure with EPERM means the process exists under another user, so
    // ESRCH alone counts as gone.
    return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

void removeStaleParts(const std::string &target)
{
    const fs::path path(target);
    const std::string prefix = partPrefix(path);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::optional<pid_t> writer = writerOf(name, prefix);
        struct stat status
        {
        };
        // Only our own regular files: a link or another user's file is not ours to remove.
        if (writer && gone(*writer) && ::lstat(it->path().c_str(), &status) == 0
            && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
            ::unlink(it->path().c_str());
        }
    }
}

int createPartFile(const std::string &target, std::string &partPath, std::string &error)
{
    // Shared by all threads, so two writers of one target in this process get different names.
    static std::atomic<unsigned> counter {0};
    removeStaleParts(target);
    const fs::path path(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = partPrefix(path) + std::to_string(::getpid()) + "-"
            + std::to_string(counter++) + std::string(partSuffix);
        partPath = (path.parent_path() / name).string();
        const int fd = ::open(partPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        // O_EXCL refuses a name already present, and the next number is tried; other errors end
        // the attempt at once.
        if (errno != EEXIST) {
            error = std::strerror(errno);
            partPath.clear();
            return -1;
        }
    }
    partPath.clear();
    error = "too many left-over temporary files beside it";
    return -1;
}
