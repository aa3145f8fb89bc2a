/*
 * Gathers settings for the command-line tool, spawns it with its output redirected, and collects
 * how it ended and what it printed. The setters on Cli only store values; start() turns them into
 * arguments and environment, then hands the child's pid and a pidfd to a Process. Each start
 * writes to its own numbered pair of files in the temporary folder, and wait() reads them back
 * after reaping the child, so the Cli must outlive that wait.
 */
#include "CliRunner.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace clitest {

namespace {

std::string readAll(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

Process::Process(pid_t pid, int pidfd, std::filesystem::path outFile, std::filesystem::path errFile)
    : pid_(pid)
    , pidfd_(pidfd)
    , outFile_(std::move(outFile))
    , errFile_(std::move(errFile))
{
}

// Kills and reaps a child that was not waited for, so that it does not outlast its owner. After
// wait() the pid is left alone, because the system may have given it to another process.
Process::~Process()
{
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(pidfd_);
}

void Process::interrupt()
{
    sendSignal(SIGINT);
}

// Call this before wait(): once the child is reaped, pid_ may name some other process.
void Process::sendSignal(int signal)
{
    ::kill(pid_, signal);
}

Result Process::wait(std::chrono::milliseconds timeout)
{
    Result result;
    pollfd ready {pidfd_, POLLIN, 0};
    // The pidfd becomes readable when the child ends, so 0 means the timeout passed first. The
    // kill then lets the waitpid below return, and the result normally carries signal 9 with exit
    // code -1.
    if (::poll(&ready, 1, int(timeout.count())) == 0) {
        result.timedOut = true;
        ::kill(pid_, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = readAll(outFile_);
    result.err = readAll(errFile_);
    return result;
}

Cli::Cli()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tamrix-cli-XXXXXX").string();
    // mkdtemp replaces the Xs inside the string itself, so the folder's name is known only after
    // the call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    dir_ = pattern;
    setEnv("XDG_CONFIG_HOME", (dir_ / "config").string());
    setEnv("TAMRIX_AUDIO", "virtual");
    for (const char *name :
         {"TAMRIX_VIRTUAL_DEVICES", "TAMRIX_VIRTUAL_DUPLEX", "TAMRIX_VIRTUAL_INPUT",
          "TAMRIX_VIRTUAL_LATENCY", "TAMRIX_VIRTUAL_OUTPUT", "TAMRIX_VIRTUAL_SPEED",
          "TAMRIX_VIRTUAL_EXTRA_DELAY", "TAMRIX_VIRTUAL_WANDER"}) {
        // Variables set in the environment of the test run must not change the child's card.
        setEnv(name, std::nullopt);
    }
}

Cli::~Cli()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void Cli::setEnv(const std::string &name, std::optional<std::string> value)
{
    changes_[name] = std::move(value);
}

std::vector<std::string> Cli::environment() const
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Dropping the inherited entry for a changed name keeps that name from appearing twice,
        // and is all that removing a variable takes.
        if (!changes_.contains(text.substr(0, text.find('=')))) {
            entries.push_back(text);
        }
    }
    for (const auto &[name, value] : changes_) {
        if (value) {
            entries.push_back(name + "=" + *value);
        }
    }
    return entries;
}

void Cli::setWorkingDirectory(std::optional<std::filesystem::path> folder)
{
    workingDirectory_ = std::move(folder);
}

void Cli::setFileSizeLimit(std::optional<int> blocks)
{
    fileSizeLimit_ = blocks;
}

void Cli::setMemoryLimit(std::optional<int> kibibytes)
{
    memoryLimit_ = kibibytes;
}

std::vector<std::string> Cli::commandLine(const std::vector<std::string> &args) const
{
    std::vector<std::string> words;
    if (fileSizeLimit_ || memoryLimit_) {
        // An ignored signal stays ignored across exec.
        const std::string limits
            = (fileSizeLimit_ ? "trap '' XFSZ; ulimit -f " + std::to_string(*fileSizeLimit_) + "; "
                              : std::string())
            + (memoryLimit_ ? "ulimit -v " + std::to_string(*memoryLimit_) + "; " : std::string());
        // sh takes the word after the script as $0 and the rest as "$@", so an argument with
        // blanks stays one word. exec keeps the pid, so the pidfd and later signals belong to the
        // tool and not to a shell in front of it.
        words = {"/bin/sh", "-c", limits + "exec \"$0\" \"$@\""};
    }
    words.push_back(TAMRIX_CLI_PATH);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

std::unique_ptr<Process> Cli::start(const std::vector<std::string> &args)
{
    const int number = ++started_;
    const auto outFile = dir_ / ("stdout-" + std::to_string(number));
    const auto errFile = dir_ / ("stderr-" + std::to_string(number));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (workingDirectory_) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory_->c_str());
    }
    const std::vector<std::string> argStrings = commandLine(args);
    const std::vector<std::string> envStrings = environment();
    std::vector<char *> argv, envp;
    for (const std::string &arg : argStrings) {
        // These pointers lead into argStrings and envStrings, which must stay unchanged until
        // posix_spawn returns.
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    for (const std::string &entry : envStrings) {
        envp.push_back(const_cast<char *>(entry.c_str()));
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start " TAMRIX_CLI_PATH);
    }
    // The child has not been reaped, so its pid cannot have been reused even if it has already
    // ended.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("pidfd_open failed");
    }
    return std::make_unique<Process>(pid, pidfd, outFile, errFile);
}

Result Cli::run(const std::vector<std::string> &args, std::chrono::milliseconds timeout)
{
    return start(args)->wait(timeout);
}

} // namespace clitest
