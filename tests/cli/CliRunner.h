#pragma once

// Runs the real tamrix-cli as a child process, the way a script would: its own settings folder,
// the virtual sound card unless a test says otherwise, standard output and error captured.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace clitest {

struct Result
{
    int exitCode = -1; // -1 when the process did not exit by itself
    int signal = 0; // the signal that ended it, 0 when it exited
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A started tamrix-cli; waits sleep on a process descriptor, never poll in a loop.
class Process
{
public:
    Process(pid_t pid, int pidfd, std::filesystem::path outFile, std::filesystem::path errFile);
    ~Process();
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // Sends SIGINT, as Ctrl-C in a terminal would.
    void interrupt();
    void sendSignal(int signal);
    // Waits for the end; past the timeout the process is killed and the result says so.
    Result wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_;
    int pidfd_;
    bool reaped_ = false;
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
};

class Cli
{
public:
    // A fresh temporary folder (`dir()`) that also holds the settings store, and the virtual
    // card with its default setup.
    Cli();
    ~Cli();
    Cli(const Cli &) = delete;
    Cli &operator=(const Cli &) = delete;

    const std::filesystem::path &dir() const { return dir_; }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Changes the child's environment; nullopt removes the variable.
    void setEnv(const std::string &name, std::optional<std::string> value);
    // Runs the child in this folder (relative file names), not the test's.
    void setWorkingDirectory(std::optional<std::filesystem::path> folder);
    // Limits the files the child writes to this many 512-byte blocks (`ulimit -f`), with
    // SIGXFSZ ignored, so that a write past the limit fails with EFBIG as on a full quota.
    void setFileSizeLimit(std::optional<int> blocks);
    // Limits the child's address space to this many KiB (`ulimit -v`): an allocation past it
    // fails instead of taking the machine's memory.
    void setMemoryLimit(std::optional<int> kibibytes);

    Result run(const std::vector<std::string> &args,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));
    std::unique_ptr<Process> start(const std::vector<std::string> &args);

private:
    std::vector<std::string> environment() const;
    std::vector<std::string> commandLine(const std::vector<std::string> &args) const;

    std::filesystem::path dir_;
    std::map<std::string, std::optional<std::string>> changes_;
    std::optional<std::filesystem::path> workingDirectory_;
    std::optional<int> fileSizeLimit_;
    std::optional<int> memoryLimit_;
    int started_ = 0;
};

} // namespace clitest
