// The hidden files a write goes to before it takes its target's name: those a killed process left
// behind are removed by the next write of the same target, and nothing else is.

#include "SoundFileSupport.h"
#include "soundfile/PartFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(PartFile, TheNextWriteRemovesWhatEndedWritersLeftAndNothingElse)
{
    TempDir dir;
    const std::string dead = std::to_string(endedProcess());
    const std::string live = "1"; // init, always there
    const struct
    {
        std::string name;
        bool removed;
    } cases[] = {
        {".mix.wav." + dead + "-0.part", true},
        {".mix.wav." + dead + "-17.part", true},
        {".mix.wav." + live + "-0.part", false}, // may still be being written
        {".mix.wav." + std::to_string(::getpid()) + "-0.part", false}, // this process's own
        {".other.wav." + dead + "-0.part", false}, // another target's
        {".mix.wav." + dead + "-0.part.keep", false},
        {".mix.wav.x" + dead + "-0.part", false},
        {".mix.wav." + dead + ".part", false},
        {"mix.wav." + dead + "-0.part", false},
        {"mix.wav", false},
    };
    for (const auto &c : cases)
        save(dir.file(c.name), "left");
    const std::string link = ".mix.wav." + dead + "-1.part"; // a link is not ours to remove
    ASSERT_EQ(::symlink("mix.wav", dir.file(link).c_str()), 0);

    std::string part, error;
    const int fd = createPartFile(dir.file("mix.wav"), part, error);
    ASSERT_GE(fd, 0) << error;
    ::close(fd);

    const std::vector<std::string> names = dir.names();
    for (const auto &c : cases) {
        EXPECT_EQ(std::ranges::count(names, c.name) == 0, c.removed) << c.name;
    }
    EXPECT_EQ(std::ranges::count(names, link), 1);
    EXPECT_EQ(std::ranges::count(names, std::filesystem::path(part).filename().string()), 1);
    EXPECT_TRUE(std::filesystem::path(part).filename().string().starts_with(".mix.wav."));
}

} // namespace
