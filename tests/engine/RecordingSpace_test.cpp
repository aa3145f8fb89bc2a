// How long the disk lasts for a take: the take's data rate, the free space of the recording's
// file system, and the text the status panel shows, with its warning below two minutes.

#include "engine/OvWaveMultitrack.h"
#include "engine/RecordingSpace.h"

#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One row of the table: a free space and a rate to give remainingTime, then the three fields its
// answer must have. A new row needs only values that fit together, since the test body has no
// cases of its own.
struct SpaceCase
{
    const char *name;
    int64_t freeBytes;
    int64_t bytesPerSecond;
    int64_t seconds;
    bool low;
    const char *text;
};

// GoogleTest finds this by the namespace of SpaceCase, so it has to stay beside the struct;
// without it a failing row prints as raw bytes.
void PrintTo(const SpaceCase &c, std::ostream *out)
{
    *out << c.name;
}

class Remaining : public ::testing::TestWithParam<SpaceCase>
{
};

TEST_P(Remaining, LastsFreeSpaceOverTheRate)
{
    // Seconds are rounded down: one byte less than 120 seconds at 705600 bytes a second gives 119,
    // which sets low and switches the text to the warning, while exactly 120 does not.
    const RemainingTime left = remainingTime(GetParam().freeBytes, GetParam().bytesPerSecond);
    EXPECT_EQ(left.seconds, GetParam().seconds);
    EXPECT_EQ(left.low, GetParam().low);
    EXPECT_EQ(left.text, GetParam().text);
}

// 705600 bytes a second: 8 tracks at 44100 Hz.
INSTANTIATE_TEST_SUITE_P(Cases, Remaining,
                         ::testing::Values(SpaceCase {"Hours", 705600LL * 5025, 705600, 5025, false,
                                                      "Disk space for 1:23:45 of recording"},
                                           SpaceCase {"JustTwoMinutes", 705600LL * 120, 705600, 120,
                                                      false, "Disk space for 2:00 of recording"},
                                           SpaceCase {"BelowTwoMinutesWarns", 705600LL * 120 - 1,
                                                      705600, 119, true,
                                                      "Disk almost full: 1:59 left to record!"},
                                           SpaceCase {"Full", 0, 705600, 0, true,
                                                      "Disk almost full: 0:00 left to record!"},
                                           SpaceCase {"NoRateCountsAsOneByte", 90, 0, 90, true,
                                                      "Disk almost full: 1:30 left to record!"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RecordingSpace, ATakeWritesEveryTrackOfEveryFrame)
{
    runtest::RunHost host;
    OvWaveMultitrack recording(host);
    recording.setNoOfTracks(4);
    recording.setSampleRate(22050);
    recording.setFrameSize(4);
    // 22050 frames of four 16-bit samples make 176400 bytes a second.
    EXPECT_EQ(recordingBytesPerSecond(recording), 22050 * 4 * 2);
}

TEST(RecordingSpace, FreeSpaceIsThatOfTheRecordingsFolder)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    // The test creates no take.ovw; the folder alone has to be enough for an answer.
    const std::optional<int64_t> free = freeBytesBeside((folder / "take.ovw").string());
    ASSERT_TRUE(free.has_value());
    EXPECT_EQ(*free, int64_t(std::filesystem::space(folder).available));
    // A folder that does not exist gives no value rather than 0, which would read as a full disk.
    EXPECT_FALSE(freeBytesBeside("/no/such/folder/take.ovw").has_value());
}

} // namespace
