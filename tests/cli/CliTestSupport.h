#pragma once

// What the tamrix-cli tests share: a temporary folder with its own settings and a way to make a
// recording in it, and readers for what `info` prints.

#include "CliRunner.h"
#include "RecordingFiles.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace clitest {

class CliTest : public ::testing::Test
{
protected:
    // A new recording made by tamrix-cli itself, optionally with frames of sound.
    std::string makeRecording(const std::string &name, int tracks, int rate,
                              const std::vector<int16_t> &frames = {})
    {
        const std::string file = cli.path(name);
        const Result created = cli.run(
            {"create", file, "--tracks", std::to_string(tracks), "--rate", std::to_string(rate)});
        EXPECT_EQ(created.exitCode, 0) << created.err;
        if (!frames.empty()) {
            writeFrames(file, frames);
        }
        return file;
    }

    // Runs a command that must succeed and returns its standard output.
    std::string ok(const std::vector<std::string> &args)
    {
        const Result result = cli.run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    Cli cli;
};

// The value after "Label:" on its line of `info`'s output, blanks trimmed.
inline std::string field(const std::string &info, const std::string &label)
{
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(label + ":")) {
            const size_t first = line.find_first_not_of(' ', label.size() + 1);
            return first == std::string::npos ? "" : line.substr(first);
        }
    }
    return "(no " + label + " line)";
}

struct TrackRow
{
    int volume = -1;
    int pan = -1;
    std::string record;
    std::string playback;

    bool operator==(const TrackRow &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const TrackRow &row)
{
    return out << row.volume << ' ' << row.pan << ' ' << row.record << ' ' << row.playback;
}

// Track t's row of the table at the end of `info`'s output.
inline TrackRow trackRow(const std::string &info, int t)
{
    std::istringstream lines(info.substr(info.find("Track  Volume")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        int number = 0;
        TrackRow row;
        if (words >> number >> row.volume >> row.pan >> row.record >> row.playback && number == t) {
            return row;
        }
    }
    return {};
}

// The tone's frequency at `rate` between `from` and `to`: the median of what the rising zero
// crossings of each twentieth of a second give, so that a dropout the loaded machine causes in
// one of them does not count.
inline double pitchOf(const std::vector<int16_t> &s, double rate, size_t from, size_t to)
{
    std::vector<double> pitches;
    const auto window = static_cast<size_t>(rate / 20);
    for (size_t at = std::max<size_t>(from, 1); at + window <= to && at + window <= s.size();
         at += window) {
        double first = -1;
        double last = 0;
        int crossings = 0;
        for (size_t f = at; f < at + window; ++f) {
            if (s[f - 1] < 0 && s[f] >= 0) {
                last = (f - 1) + double(-s[f - 1]) / (s[f] - s[f - 1]);
                first = first < 0 ? last : first;
                ++crossings;
            }
        }
        if (crossings > 1)
            pitches.push_back((crossings - 1) * rate / (last - first));
    }
    if (pitches.empty())
        return 0;
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    return pitches[pitches.size() / 2];
}

} // namespace clitest
