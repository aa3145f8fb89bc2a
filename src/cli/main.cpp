// tamrix-cli: the program's engine from the command line.

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/TerminalText.h"
#include "cli/Usage.h"
#include "engine/format/PosixFile.h"
#include "soundfile/LibraryMessages.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <ranges>
#include <string>
#include <vector>

namespace {

using Command = int (*)(const CommandLine &);

const std::map<std::string, Command> commands = {
    {"devices", devicesCommand}, {"check", checkCommand},     {"info", infoCommand},
    {"create", createCommand},   {"set", setCommand},         {"play", playCommand},
    {"record", recordCommand},   {"overdub", overdubCommand}, {"mixdown", mixdownCommand},
    {"export", exportCommand},   {"import", importCommand},   {"undo", undoCommand},
    {"redo", redoCommand},       {"history", historyCommand}, {"calibrate", calibrateCommand},
    {"bounce", bounceCommand},
};

// The words before "--"; those after it are file names, whatever they look like.
auto optionWords(const std::vector<std::string> &words)
{
    return std::ranges::subrange(words.begin(), std::ranges::find(words, "--"));
}

bool asksForHelp(const std::vector<std::string> &words)
{
    for (const std::string &word : optionWords(words)) {
        if (word == "--help" || word == "-h") {
            return true;
        }
    }
    return !words.empty() && words.front() == "help";
}

// --verbose may stand before the command or among its options (not as another option's value);
// it lets the sound libraries beneath the wave service and the sound files speak on standard
// error, which they otherwise do not.
std::vector<std::string> takeVerbose(std::vector<std::string> words)
{
    for (size_t i = 0; i < words.size() && words[i] != "--"; ++i) {
        const std::string &word = words[i];
        if (word == "--verbose") {
            setLibraryMessagesShown(true);
            words.erase(words.begin() + std::ptrdiff_t(i--));
        } else if (word.starts_with("--") && word.find('=') == std::string::npos) {
            ++i; // its value
        }
    }
    return words;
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
    const std::vector<std::string> words = takeVerbose({argv + 1, argv + argc});
    if (asksForHelp(words)) {
        std::cout << usageText();
        return ExitSuccess;
    }
    try {
        return runCommand(words);
    } catch (const CliError &error) {
        std::cerr << "tamrix-cli: " << terminalSafe(error.what()) << '\n';
        if (error.exitCode() == ExitUsage) {
            std::cerr << "Try 'tamrix-cli --help'.\n";
        }
        return error.exitCode();
    } catch (const std::exception &error) {
        std::cerr << "tamrix-cli: " << terminalSafe(error.what()) << '\n';
        return ExitFailed;
    }
}
