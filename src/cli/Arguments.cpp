/*
 * Turns the words of a command line into options and positionals, and their texts into checked
 * values. A command first has splitArguments sort the words without knowing which options exist,
 * then states what it accepts through expectPositionals and allowOptions, and last fetches each
 * value with optionValue and hands it to the parser for its form. Nothing is shared between these
 * steps but the CommandLine itself. Whatever is refused leaves as a thrown usage error, so a value
 * that is returned has passed its checks.
 */
#include "cli/Arguments.h"

#include "cli/CliError.h"
#include "engine/format/SampleRates.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace {

// Options given alone, whose presence says "on" ("--clear"); "--clear=off" is still understood.
const std::set<std::string, std::less<>> switchOptions = {"clear"};

// Reads the option at words[i]. When the value is the following word, i is moved onto it, so the
// caller's loop does not read that word again.
CommandLine::Option splitOption(std::span<const std::string> words, size_t &i)
{
    const std::string &word = words[i];
    // The first '=' divides the word: "--rate=44100" has it at 6, giving the four letters "rate"
    // and then "44100". Later ones stay in the value, and "--to=" gives an empty value.
    const size_t equals = word.find('=');
    if (equals != std::string::npos) {
        return {word.substr(2, equals - 2), word.substr(equals + 1)};
    }
    if (switchOptions.contains(std::string_view(word).substr(2))) {
        return {word.substr(2), "on"};
    }
    // The next word is taken whatever it looks like, which lets "--pan -32" work. It also means
    // that "--tracks --to" gives tracks the value "--to".
    if (i + 1 >= words.size()) {
        throw usageError(word + " needs a value");
    }
    ++i;
    return {word.substr(2), words[i]};
}

} // namespace

CommandLine splitArguments(std::span<const std::string> words)
{
    CommandLine line;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--") {
            line.positionals.insert(line.positionals.end(), words.begin() + i + 1, words.end());
            break;
        }
        if (word.starts_with("--") && word.size() > 2) {
            CommandLine::Option option = splitOption(words, i);
            // Reached by a word such as "--=5", where nothing stands between the dashes and the
            // '='.
            if (option.name.empty()) {
                throw usageError("unknown option " + word);
            }
            // A lone "-" is too short for this branch and counts as a positional word.
            line.options.push_back(std::move(option));
        } else if (word.starts_with("-") && word.size() > 1) {
            const std::string hint = " (a file name that starts with '-' goes after --)";
            throw usageError("unknown option " + word + hint);
        } else {
            line.positionals.push_back(word);
        }
    }
    return line;
}

void expectPositionals(const CommandLine &line, std::initializer_list<const char *> names)
{
    // The count of words present is also the index of the first missing name: with {"FILE"} and no
    // words, names[0] gives "missing FILE".
    if (line.positionals.size() < names.size()) {
        throw usageError(std::string("missing ") + names.begin()[line.positionals.size()]);
    }
    if (line.positionals.size() > names.size()) {
        throw usageError("unexpected argument '" + line.positionals[names.size()] + "'");
    }
    for (const std::string &word : line.positionals) {
        if (word.empty()) {
            throw usageError("an empty file name");
        }
    }
}

void allowOptions(const CommandLine &line, std::initializer_list<const char *> names)
{
    std::set<std::string> seen;
    for (const CommandLine::Option &option : line.options) {
        const bool known = std::any_of(names.begin(), names.end(),
                                       [&](const char *name) { return option.name == name; });
        if (!known) {
            throw usageError("unknown option --" + option.name);
        }
        // Refusing repeats here is what lets optionValue stop at the first match without hiding a
        // later one.
        if (!seen.insert(option.name).second) {
            throw usageError("--" + option.name + " is given twice");
        }
    }
}

std::optional<std::string> optionValue(const CommandLine &line, const std::string &name)
{
    for (const CommandLine::Option &option : line.options) {
        if (option.name == name) {
            return option.value;
        }
    }
    return std::nullopt;
}

int parseIntInRange(const std::string &text, int lowest, int highest, const std::string &option)
{
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes a minus sign but no plus sign or leading space, and reports a number too
    // large for int as an error. It stops quietly at the first other character, so "12x" is caught
    // only by comparing stop with end.
    if (text.empty() || error != std::errc() || stop != end || value < lowest || value > highest) {
        throw usageError("--" + option + " takes a whole number from " + std::to_string(lowest)
                         + " to " + std::to_string(highest) + ", not '" + text + "'");
    }
    return value;
}

Seconds parseSeconds(const std::string &text, const std::string &option)
{
    const std::optional<Seconds> seconds = readSeconds(text);
    if (!seconds) {
        throw usageError("--" + option + " takes a number of seconds, 0 or more, not '" + text
                         + "'");
    }
    return *seconds;
}

bool parseOnOff(const std::string &text, const std::string &option)
{
    if (text == "on") {
        return true;
    }
    if (text == "off") {
        return false;
    }
    throw usageError("--" + option + " takes on or off, not '" + text + "'");
}

std::vector<int> parseTrackList(const std::string &text, int highest, size_t most,
                                const std::string &option)
{
    // With option "to", highest 8 and most 2 this reads "--to takes up to 2 track numbers from 1
    // to 8 separated by commas".
    const std::string takes = "--" + option + " takes "
        + (most == 1 ? "a track number" : "up to " + std::to_string(most) + " track numbers")
        + " from 1 to " + std::to_string(highest) + (most == 1 ? "" : " separated by commas");
    std::vector<int> tracks;
    // The bound includes text.size() so that an empty last item is seen: "1," comes round with
    // from at 2, finds an empty word and is refused. "1,2" ends with from at 4. An empty text is
    // refused in the same way, so the list returned has at least one track.
    for (size_t from = 0; from <= text.size();) {
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string word = text.substr(from, comma - from);
        int track = 0;
        const char *end = word.data() + word.size();
        const auto [stop, error] = std::from_chars(word.data(), end, track);
        // The size is tested before the track is added, so a list may reach `most` but not pass
        // it. Tracks keep the order in which they were typed.
        if (word.empty() || error != std::errc() || stop != end || track < 1 || track > highest
            || std::ranges::find(tracks, track) != tracks.end() || tracks.size() == most) {
            throw usageError(takes + ", each once, not '" + text + "'");
        }
        tracks.push_back(track);
        from = comma + 1;
    }
    return tracks;
}

int parseChannelMode(const std::string &text, const std::string &option)
{
    if (text == "mono") {
        return 1;
    }
    if (text == "stereo") {
        return 2;
    }
    throw usageError("--" + option + " takes mono or stereo, not '" + text + "'");
}

int parseSampleRate(const std::string &text, const std::string &option)
{
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars only proves that the text is a whole number; isSampleRate then decides whether it
    // is an accepted rate.
    if (text.empty() || error != std::errc() || stop != end || !isSampleRate(value)) {
        throw usageError("--" + option + " takes one of the sample rates " + sampleRateList()
                         + ", not '" + text + "'");
    }
    return value;
}
