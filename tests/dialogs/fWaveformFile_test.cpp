/*
 * Checks how sample files are reduced to one first, last, lowest and highest value per track and
 * column. Most tests write a small raw file, open it, then call readColumns with a layout (tracks,
 * samples per frame, header bytes) and a scale (first frame, frame count, columns). Spans are then
 * compared with values worked out by hand or by a plain loop over the same sample function. Frames
 * and tracks count from 1, columns from 0. The remaining checks cover error texts and which
 * layouts are accepted.
 */
#include "dialogs/fWaveformFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// A sample file without a recording header: `header` filler bytes, then `frames` frames of
// `frameSize` samples, each sample(frame, track) with frames and tracks counted from 1.
std::string writeSamples(const QTemporaryDir &dir, int header, int frames, int frameSize,
                         const std::function<int16_t(int, int)> &sample)
{
    // The name is fixed, so a second call with the same folder replaces the earlier file.
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("take.ovw")).toStdString();
    // Filler of 0xAA makes a wrong header offset visible: two such bytes read as -21846, a value
    // no test expects.
    std::vector<uint8_t> bytes(static_cast<size_t>(header), 0xAA);
    for (int f = 1; f <= frames; ++f) {
        for (int t = 1; t <= frameSize; ++t) {
            // Going through unsigned keeps the shift well defined for negative samples. The low
            // byte goes first: -5 is 0xFFFB and is written as FB, FF.
            const auto value = static_cast<uint16_t>(sample(f, t));
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

class WaveformFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    WaveformFile file;
    WaveformColumns columns;
    std::string error;
};

TEST_F(WaveformFileTest, ColumnsHoldFirstLastLowestAndHighest)
{
    // Track 1: 1, -5, 9 | 4, 2, ... ; track 2 is the negative of track 1.
    const std::vector<int16_t> values {1, -5, 9, 4, 2, 7, -3};
    const std::string path = writeSamples(dir, 10, 7, 2, [&](int f, int t) {
        const int16_t v = values[static_cast<size_t>(f - 1)];
        return static_cast<int16_t>(t == 1 ? v : -v);
    });
    ASSERT_TRUE(file.open(path, error)) << error;

    // Seven frames over three columns: 2, 2 and 3 frames.
    ASSERT_TRUE(file.readColumns({2, 2, 10}, {1, 7, 3}, columns, error)) << error;
    // Column edges fall at 1 + x * 7 / 3 rounded down, giving 1, 3, 5 and 8, so the last column
    // takes the odd frame. ASSERT guards the span calls below against a missing column.
    ASSERT_EQ(columns.columns(), 3);
    const ColumnSpan first = columns.span(1, 0);
    EXPECT_EQ(first.first, 1);
    EXPECT_EQ(first.last, -5);
    EXPECT_EQ(first.min, -5);
    EXPECT_EQ(first.max, 1);
    // Track 2 holds -1 and 5 here, so its lowest is the negative of track 1's highest; mixing up
    // the interleaved tracks would show.
    EXPECT_EQ(columns.span(2, 0).min, -1);
    EXPECT_EQ(columns.span(2, 0).max, 5);
    EXPECT_EQ(columns.span(1, 1).first, 9);
    EXPECT_EQ(columns.span(1, 1).last, 4);
    EXPECT_EQ(columns.span(1, 2).first, 2);
    EXPECT_EQ(columns.span(1, 2).last, -3);
    EXPECT_EQ(columns.span(1, 2).min, -3);
    EXPECT_EQ(columns.span(1, 2).max, 7);
}

TEST_F(WaveformFileTest, FramesPastTheEndAreSilence)
{
    // Every stored sample is 1000, so a 0 in a span can only stand for a frame past the end.
    const std::string path = writeSamples(dir, 0, 5, 1, [](int, int) { return int16_t {1000}; });
    ASSERT_TRUE(file.open(path, error));

    // Frames 4 to 9: two inside, four past the end.
    ASSERT_TRUE(file.readColumns({1, 1, 0}, {4, 6, 3}, columns, error));
    // Six frames over three columns put frames 4 and 5 here, 6 and 7 in the next and 8 and 9 in
    // the last; the file ends exactly on a column edge.
    EXPECT_EQ(columns.span(1, 0).min, 1000);
    EXPECT_EQ(columns.span(1, 1).min, 0);
    EXPECT_EQ(columns.span(1, 1).max, 0);
    EXPECT_EQ(columns.span(1, 2).max, 0);

    // A stretch that starts past the end is all silence.
    ASSERT_TRUE(file.readColumns({1, 1, 0}, {100, 4, 4}, columns, error));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(columns.span(1, x).max, 0);
    }
}

TEST_F(WaveformFileTest, PartialFrameAtTheEndKeepsWhatIsThere)
{
    // Three samples of a two-track recording: frame 2 has track 1 only.
    const std::string path
        = writeSamples(dir, 0, 1, 3, [](int, int t) { return static_cast<int16_t>(t * 100); });
    // The file holds 100, 200, 300. Read as two tracks, frame 1 is 100 and 200, and frame 2 has
    // 300 for track 1 and nothing for track 2.
    ASSERT_TRUE(file.open(path, error));
    ASSERT_TRUE(file.readColumns({2, 2, 0}, {1, 2, 2}, columns, error));
    EXPECT_EQ(columns.span(1, 1).first, 300);
    EXPECT_EQ(columns.span(2, 1).first, 0);
}

TEST_F(WaveformFileTest, LongStretchesReadAcrossChunksAgreeWithAPlainWalk)
{
    // 8 tracks of 22050 frames take several reads; columns of 90 or 91 frames never line up
    // with them.
    auto sample = [](int f, int t) { return static_cast<int16_t>((f * 37 + t * 1001) % 65536); };
    const int frames = 22050;
    // The 40 extra frames make room for a stretch starting at frame 41: it ends at 41 + 22050 - 1
    // = 22090, the last frame in the file, so no silence enters the comparison.
    const std::string path = writeSamples(dir, 3000, frames + 40, 8, sample);
    ASSERT_TRUE(file.open(path, error));
    const WaveformGeometry::Scale scale {41, frames, 243};
    ASSERT_TRUE(file.readColumns({8, 8, 3000}, scale, columns, error));
    ASSERT_EQ(columns.columns(), 243);

    for (int x = 0; x < columns.columns(); ++x) {
        const int from = static_cast<int>(scale.columnStart(x));
        // The next column's start less one, so both ends are inclusive and a difference of 89 or
        // 90 means 90 or 91 frames (22050 / 243 is about 90.7).
        const int to = static_cast<int>(scale.columnStart(x + 1)) - 1;
        ASSERT_TRUE(to - from == 89 || to - from == 90) << "column " << x;
        for (int t = 1; t <= 8; ++t) {
            // Both extremes start from a real sample rather than 0, which would be wrong for a
            // column lying wholly above or below zero.
            int16_t low = sample(from, t), high = low;
            for (int f = from; f <= to; ++f) {
                low = std::min(low, sample(f, t));
                high = std::max(high, sample(f, t));
            }
            const ColumnSpan &span = columns.span(t, x);
            ASSERT_EQ(span.first, sample(from, t)) << "column " << x << " track " << t;
            ASSERT_EQ(span.last, sample(to, t)) << "column " << x << " track " << t;
            ASSERT_EQ(span.min, low) << "column " << x << " track " << t;
            ASSERT_EQ(span.max, high) << "column " << x << " track " << t;
        }
    }
}

TEST_F(WaveformFileTest, FailuresSayWhy)
{
    EXPECT_FALSE(
        file.open(QDir(dir.path()).filePath(QStringLiteral("gone.ovw")).toStdString(), error));
    // The system's own text for the error, as worded on Linux; other platforms may phrase it
    // differently.
    EXPECT_EQ(error, "No such file or directory");

    // A directory opens for reading, but every read of it fails.
    ASSERT_TRUE(file.open(dir.path().toStdString(), error));
    // Opening succeeded, so the failure has to be reported by the read, and must not pass for
    // silence past the end.
    EXPECT_FALSE(file.readColumns({1, 1, 0}, {1, 10, 10}, columns, error));
    EXPECT_EQ(error, "Is a directory");
}

TEST(RecordingLayout, OnlyFramesThatHoldEveryTrackAreUsable)
{
    EXPECT_TRUE((RecordingLayout {8, 8, 3000}).usable());
    // A frame may hold more samples than there are tracks, but not fewer, as the 8 tracks in 4
    // samples below show.
    EXPECT_TRUE((RecordingLayout {2, 3, 3000}).usable());
    EXPECT_FALSE((RecordingLayout {0, 8, 3000}).usable());
    EXPECT_FALSE((RecordingLayout {8, 4, 3000}).usable());
    // A damaged header's frame size must not make a read allocate gigabytes.
    EXPECT_FALSE((RecordingLayout {8, 1 << 30, 3000}).usable());
}

} // namespace
