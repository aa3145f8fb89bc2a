// tamrix-cli: the program's engine from the command line.

#include "CliError.h"
#include "Commands.h"
#include "PosixFile.h"
#include "Usage.h"

#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Command = int (*)(const CommandLine &);

const std::map<std::string, Command> commands = {
    {"devices", devicesCommand}, {"check", checkCommand},     {"info", infoCommand},
    {"create", createCommand},   {"set", setCommand},         {"play", playCommand},
    {"record", recordCommand},   {"overdub", overdubCommand}, {"mixdown", mixdownCommand},
};

bool asksForHelp(const std::vector<std::string> &words)
{
    for (const std::string &word : words) {
        if (word == "--help" || word == "-h") {
            return true;
        }
    }
    return !words.empty() && words.front() == "help";
}

int runCommand(const std::vector<std::string> &words)
{
    if (words.empty()) {
        throw usageError("no command given");
    }
    const auto command = commands.find(words.front());
    if (command == commands.end()) {
        throw usageError("unknown command '" + words.front() + "'");
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    return command->second(splitArguments(rest));
}

} // namespace

int main(int argc, char **argv)
{
    ignoreFileSizeSignal();
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (asksForHelp(words)) {
        std::cout << usageText;
        return ExitSuccess;
    }
    try {
        return runCommand(words);
    } catch (const CliError &error) {
        std::cerr << "tamrix-cli: " << error.what() << '\n';
        if (error.exitCode() == ExitUsage) {
            std::cerr << "Try 'tamrix-cli --help'.\n";
        }
        return error.exitCode();
    } catch (const std::exception &error) {
        std::cerr << "tamrix-cli: " << error.what() << '\n';
        return ExitFailed;
    }
}
