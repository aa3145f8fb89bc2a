// bounce from the command line: the targets hold what `mixdown` makes of the same tracks, the
// words it refuses, and undo giving the file back.

#include "CliTestSupport.h"

#include <algorithm>
#include <filesystem>

namespace clitest {
namespace {

constexpr int Rate = 11025;
constexpr int Tracks = 4;
constexpr int64_t Frames = 90000; // more than two of the passes

// Gives each test a fresh four-track recording of noise, with `frames` keeping the samples it was
// filled with as the basis for the expected results.
class CliBounce : public CliTest
{
protected:
    void SetUp() override
    {
        frames = noiseFrames(Tracks, Frames);
        file = makeRecording("song.ovw", Tracks, Rate, frames);
        // Every track gets its own volume and pan, so a mix that uses the wrong track or swaps the
        // sides shows up. Track 3 is panned fully to one side.
        ok({"set",      file, "--track",  "1", "--volume", "40", "--pan",    "-20", "--track", "2",
            "--volume", "0",  "--pan",    "9", "--track",  "3",  "--volume", "120", "--pan",   "32",
            "--track",  "4",  "--volume", "7", "--pan",    "0"});
    }

    // The mixdown of the given tracks alone, in the mode of one target or two, from a copy set
    // to play only them.
    std::vector<int16_t> mixdownOf(const std::vector<int> &sources, bool stereo)
    {
        // Working on a copy leaves `file` as it was, while the copy brings along the volumes and
        // pans from SetUp(). It is overwritten on each call because the cases share the name.
        const std::string copy = cli.path("copy.ovw");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> set {"set", copy, "--playback-mode", stereo ? "stereo" : "mono"};
        for (int t = 1; t <= Tracks; ++t) {
            // Each track is switched explicitly, on or off, so the result does not depend on the
            // playback state the recording starts with.
            const bool plays = std::ranges::find(sources, t) != sources.end();
            set.insert(set.end(), {"--track", std::to_string(t), "--play", plays ? "on" : "off"});
        }
        ok(set);
        ok({"mixdown", copy, cli.path("mix.pcm")});
        return readRaw(cli.path("mix.pcm"));
    }

    std::vector<int16_t> frames;
    std::string file;
};

TEST_F(CliBounce, TheTargetsHoldTheMixdownOfTheTracksAndUndoGivesTheFileBack)
{
    // The first case bounces three tracks to one target, in mono, and keeps the sources. The
    // second bounces two tracks to a stereo pair and clears them; its track 3 is both source and
    // target, and track 3 comes before track 2, so the left side must land on the higher track.
    const struct
    {
        const char *tracks;
        const char *to;
        std::vector<int> sources;
        std::vector<int> targets;
        bool clear;
    } cases[] = {
        {"1,2,3", "4", {1, 2, 3}, {4}, false},
        {"1,3", "3,2", {1, 3}, {3, 2}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.tracks) + " to " + c.to);
        const std::vector<uint8_t> before = readBytes(file);
        // The mix has to be made before the bounce, which changes the tracks it is made from.
        const std::vector<int16_t> mix = mixdownOf(c.sources, c.targets.size() == 2);
        std::vector<std::string> bounce {"bounce", file, "--tracks", c.tracks, "--to", c.to};
        if (c.clear) {
            bounce.push_back("--clear");
        }

        EXPECT_EQ(ok(bounce), "Bounce Completed\n");

        const std::vector<int16_t> after = readFrames(file);
        for (int t = 1; t <= Tracks; ++t) {
            std::vector<int16_t> expected = track(frames, Tracks, t);
            const bool source = std::ranges::find(c.sources, t) != c.sources.end();
            // Clearing comes before the targets are filled in: track 3 of the second case is a
            // cleared source, yet must end up holding the left side of the mix and not silence.
            if (c.clear && source) {
                std::ranges::fill(expected, 0);
            }
            for (size_t side = 0; side < c.targets.size(); ++side) {
                if (c.targets[side] == t) {
                    for (size_t f = 0; f < expected.size(); ++f) {
                        // With two targets the mix alternates left and right, so frame 5 of the
                        // second target is mix[5 * 2 + 1] = mix[11]. With one target the index is
                        // just the frame.
                        expected[f] = mix[f * c.targets.size() + side];
                    }
                }
            }
            // Comparing inside EXPECT_TRUE reports only the track number on a failure, not the
            // 90000 samples.
            EXPECT_TRUE(track(after, Tracks, t) == expected) << "track " << t;
        }
        EXPECT_NE(ok({"history", file}).find("bounce"), std::string::npos);
        ok({"undo", file});
        // The whole file must match, header included. The next case also relies on this, since its
        // expected tracks are built from the original `frames`.
        EXPECT_EQ(readBytes(file), before);
    }
}

TEST_F(CliBounce, WordsItCannotUseAreRefusedBeforeAnythingIsWritten)
{
    const std::vector<uint8_t> before = readBytes(file);
    // The messages are looked for as parts of standard error, so some rows give only the end that
    // quotes the rejected list. The rows cover a missing option, an empty item, a track beyond the
    // fourth, a repeated track, too many targets and a bad switch value.
    const struct
    {
        std::vector<std::string> words;
        int exitCode;
        const char *message;
    } cases[] = {
        {{"--to", "4"}, 1, "bounce needs --tracks and --to"},
        {{"--tracks", "1,2"}, 1, "bounce needs --tracks and --to"},
        {{"--tracks", "1,,2", "--to", "4"},
         1,
         "--tracks takes up to 8 track numbers from 1 to 4 separated by commas, each once, not "
         "'1,,2'"},
        {{"--tracks", "1,5", "--to", "4"}, 1, "not '1,5'"},
        {{"--tracks", "2,2", "--to", "4"}, 1, "not '2,2'"},
        {{"--tracks", "1", "--to", "2,3,4"},
         1,
         "--to takes up to 2 track numbers from 1 to 4 separated by commas, each once, not "
         "'2,3,4'"},
        {{"--tracks", "1", "--to", "2", "--clear=maybe"}, 1, "--clear takes on or off"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args {"bounce", file};
        args.insert(args.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(testing::PrintToString(args));

        const Result result = cli.run(args);

        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Checked after every row, so a refused command that still wrote something is caught at
        // the row that caused it.
        EXPECT_EQ(readBytes(file), before);
    }
    ok({"set", file, "--protect", "on"});
    // These words are valid, so the refusal comes from the protection. It ends with exit code 2,
    // where the unusable words above give 1.
    const Result protectedFile = cli.run({"bounce", file, "--tracks", "1", "--to", "2"});
    EXPECT_EQ(protectedFile.exitCode, 2);
    EXPECT_NE(protectedFile.err.find("the recording is protected"), std::string::npos)
        << protectedFile.err;
    EXPECT_EQ(protectedFile.out, "Bounce Failed\n");
}

} // namespace
} // namespace clitest
