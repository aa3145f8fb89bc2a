// The tempo file beside a recording: the texts a tempo is read from, and a write that fails
// (the disk full, as under `ulimit -f`) leaving the tempo that was kept, and no file of its own.

#include "EngineTestSupport.h"
#include "engine/format/RecordingTempo.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(RecordingTempo, TheTextsATempoIsReadFrom)
{
    const struct
    {
        const char *text;
        std::optional<int32_t> hundredths;
    } cases[] = {
        {"120", 12000},
        {"20", 2000},
        {"300", 30000},
        {"92.5", 9250},
        {"133.33", 13333},
        {"019.99", std::nullopt},
        {"19.99", std::nullopt},
        {"300.01", std::nullopt},
        {"120.", std::nullopt},
        {".5", std::nullopt},
        {"120.125", std::nullopt},
        {"-120", std::nullopt},
        {"1e2", std::nullopt},
        {"", std::nullopt},
        {"120 ", std::nullopt},
        {"1200", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseTempo(c.text), c.hundredths) << '"' << c.text << '"';
    }
    EXPECT_EQ(tempoText(9005), "90.05");
    EXPECT_EQ(tempoText(30000), "300.00");
}

TEST(RecordingTempo, AWriteThatFailsLeavesTheTempoThatWasKept)
{
    ScratchFolder folder;
    const std::string recording = folder.file("song.ovw");
    std::string error;
    ASSERT_TRUE(writeTempo(recording, Tempo {9250, 3}, error)) << error;
    const std::vector<uint8_t> kept = readAll(tempoFileName(recording));
    {
        const FileSizeLimit full(4);
        EXPECT_FALSE(writeTempo(recording, Tempo {14000, 4}, error));
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(readAll(tempoFileName(recording)), kept);
    EXPECT_EQ(readTempo(recording).tempo, (Tempo {9250, 3}));
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry :
         std::filesystem::directory_iterator(folder.file(""))) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the new file was left behind";
}

} // namespace
