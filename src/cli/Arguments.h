#pragma once

#include "cli/Seconds.h"

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The words after the command name, split into positional words and options. Every option takes
// a value, given as "--name value" or "--name=value", but for the few switches that stand alone
// ("--clear", read as "on"); the value may start with a minus sign
// ("--pan -32"). The order of the options is kept, as `set` gives it meaning. Every word after
// "--" is positional, so file names may start with a minus sign.
struct CommandLine
{
    struct Option
    {
        std::string name; // without the leading "--"
        std::string value;
    };

    std::vector<std::string> positionals;
    std::vector<Option> options;
};

// Throws a usage error for a word such as "-x" or an option without its value.
CommandLine splitArguments(std::span<const std::string> words);

// Requires exactly these positional words (their names go into the message when one is missing).
void expectPositionals(const CommandLine &line, std::initializer_list<const char *> names);
// Refuses an option not in the list, and any option given twice.
void allowOptions(const CommandLine &line, std::initializer_list<const char *> names);
// The value of an option that may appear once.
std::optional<std::string> optionValue(const CommandLine &line, const std::string &name);

// Value forms; each throws a usage error that names the option and what it takes.
int parseIntInRange(const std::string &text, int lowest, int highest, const std::string &option);
// A time in seconds: a decimal number, 0 or more.
Seconds parseSeconds(const std::string &text, const std::string &option);
bool parseOnOff(const std::string &text, const std::string &option);
// Track numbers from 1 to highest, separated by commas ("1,2,5"), each once; at most `most`.
std::vector<int> parseTrackList(const std::string &text, int highest, size_t most,
                                const std::string &option);
// "mono" is 1, "stereo" 2: the header's channel modes.
int parseChannelMode(const std::string &text, const std::string &option);
int parseSampleRate(const std::string &text, const std::string &option);
