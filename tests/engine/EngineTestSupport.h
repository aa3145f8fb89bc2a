#pragma once

// Small stand-ins the engine tests share: a host, a scratch folder, and a subclass that opens
// the engine's run-time procedures to the tests.

#include "engine/OvWaveMultitrack.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

class TestHost : public EngineHost
{
public:
    void yield(std::chrono::milliseconds maxSleep) override
    {
        ++yields;
        longestSleepAsked = std::max(longestSleepAsked, maxSleep);
        // Calling an empty std::function throws, so a test without a hook needs this check.
        if (onYield) {
            onYield();
        }
        // Sleeps 1 ms whatever was asked for, which keeps runs short; longestSleepAsked keeps the
        // request.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        messages.push_back(text);
        return MessageResult::Ok;
    }
    int clockTicks() const override { return ticks; }
    void setClockTicks(int value) override { ticks = value; }

    std::vector<std::string> messages;
    int ticks = 0;
    int yields = 0;
    std::chrono::milliseconds longestSleepAsked {0};
    std::function<void()> onYield;
};

class ScratchFolder
{
public:
    ScratchFolder()
    {
        // mkdtemp replaces the six X's in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "tamrix-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Ends a death test's child. In "threadsafe" style the child runs the whole test again in a
// scratch folder of its own, and _Exit skips that folder's clean-up: without this every run
// would leave a copy of the test's files in the temporary folder.
[[noreturn]] inline void exitDeathTestChild(int code, const std::string &fileInScratch)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(fileInScratch).parent_path(), ignored);
    std::_Exit(code);
}

// This process writes no file past `bytes` while it lives (as under `ulimit -f`), a write past
// that failing with EFBIG rather than ending the process; the old limit comes back after.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
};

inline std::vector<uint8_t> readAll(const std::string &path)
{
    // A file that cannot be opened gives an empty vector, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian stores for building header fixtures by hand from the file's offsets.
inline void put16(std::vector<uint8_t> &b, size_t offset, int16_t v)
{
    // Works on the bit pattern: -2 is 0xFFFE and is stored as FE FF. The vector must already reach
    // past offset + 1.
    const auto u = static_cast<uint16_t>(v);
    b[offset] = uint8_t(u);
    b[offset + 1] = uint8_t(u >> 8);
}

inline void put32(std::vector<uint8_t> &b, size_t offset, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (size_t i = 0; i < 4; ++i) {
        b[offset + i] = uint8_t(u >> (8 * i));
    }
}
