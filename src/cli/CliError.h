#pragma once

#include <stdexcept>
#include <string>

// Exit codes of tamrix-cli.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitUsage = 1, // the command line cannot be carried out as given
    ExitFailed = 2, // the file or the run failed
};

// Ends a command: main writes the message to standard error and exits with the code.
class CliError : public std::runtime_error
{
public:
    CliError(int exitCode, const std::string &message)
        : std::runtime_error(message)
        , exitCode_(exitCode)
    {
    }

    int exitCode() const { return exitCode_; }

private:
    int exitCode_;
};

inline CliError usageError(const std::string &message)
{
    return CliError(ExitUsage, message);
}

inline CliError failure(const std::string &message)
{
    return CliError(ExitFailed, message);
}
