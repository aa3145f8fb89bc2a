#pragma once

// What the tamrix-cli tests share: a temporary folder with its own settings and a way to make a
// recording in it, and readers for what `info` prints.

#include "CliRunner.h"
#include "RecordingFiles.h"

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

} // namespace clitest
