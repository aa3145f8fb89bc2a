#include "engine/format/LockHolder.h"

#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>

namespace {

std::string processName(const std::string &pid)
{
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return (name.empty() ? "a process" : name) + " (process " + pid + ")";
}

} // namespace

// /proc/locks lists each lock with its process and the device and inode of its file.
std::string lockHolderOf(dev_t device, ino_t inode)
{
    std::ostringstream id;
    id << std::hex;
    id.width(2);
    id.fill('0');
    id << major(device) << ':';
    id.width(2);
    id << minor(device) << ':' << std::dec << inode;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, type, advisory, mode, pid, file;
        words >> number >> type;
        if (type == "->") {
            continue; // a waiter, not a holder
        }
        words >> advisory >> mode >> pid >> file;
        if (type == "FLOCK" && file == id.str()) {
            return processName(pid);
        }
    }
    return {};
}
