// The summary behind the zoomed-out waveform: its points against a brute-force minimum and
// maximum of generated recordings, its cache refusing anything but a faithful copy, and the
// builder that takes it from the cache or makes it again.

#include "dialogs/WaveformSummary.h"
#include "dialogs/WaveformSummaryBuilder.h"
#include "dialogs/WaveformSummaryCache.h"
#include "engine/PosixFile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

// googletest calls this when a comparison of ranges fails, so the message shows the two limits
// instead of raw bytes.
void PrintTo(const SampleRange &r, std::ostream *out)
{
    *out << "[" << r.min << ", " << r.max << "]";
}

namespace {

// Size of the filler written ahead of the samples. The layouts built here carry the same number,
// so sample data starts at byte 3000 for the writer and the reader alike.
constexpr int64_t headerBytes = 3000;

// Samples in file order, frame after frame; a few full-scale spikes so that a point which
// misses one frame of its run shows it.
std::vector<int16_t> generate(int frameSize, int64_t frames, unsigned seed)
{
    // A fixed seed gives the same samples in each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(-12000, 12000);
    std::vector<int16_t> samples(static_cast<size_t>(frames * frameSize));
    for (auto &s : samples) {
        s = static_cast<int16_t>(level(random));
    }
    // Spikes fall on frames 37, 4136, 8235 and so on, in track 1 only, starting with -32768 and
    // then alternating in sign. As 4099 is 16 * 256 + 3, each spike sits three frames further into
    // its fine point than the one before.
    for (int64_t f = 37; f < frames; f += 4099) {
        samples[static_cast<size_t>(f * frameSize)] = (f / 4099) % 2 ? 32767 : -32768;
    }
    return samples;
}

// With append set, the header is left out and the samples land behind the existing ones, as when a
// recording is continued. Samples are written as raw 16-bit values in the machine's byte order.
void writeRecording(const std::string &path, const std::vector<int16_t> &samples,
                    bool append = false)
{
    FILE *file = std::fopen(path.c_str(), append ? "ab" : "wb");
    ASSERT_NE(file, nullptr);
    if (!append) {
        const std::vector<char> header(headerBytes, 'h');
        std::fwrite(header.data(), 1, header.size(), file);
    }
    std::fwrite(samples.data(), 2, samples.size(), file);
    std::fclose(file);
}

// The reference answer for the tests: it scans each frame of the run directly. Tracks count from 1
// and firstFrame from 0. A run that passes the end is clipped, and one with no frames gives a
// default SampleRange, which the summary has to match.
SampleRange bruteForce(const std::vector<int16_t> &samples, int frameSize, int track,
                       int64_t firstFrame, int64_t frames)
{
    const int64_t total = static_cast<int64_t>(samples.size()) / frameSize;
    const int64_t end = std::min(firstFrame + frames, total);
    if (firstFrame >= end) {
        return {};
    }
    // Starts with the limits reversed so that the first sample replaces both of them.
    SampleRange r {32767, -32768};
    for (int64_t f = firstFrame; f < end; ++f) {
        // Frames are stored whole, so frameSize is the stride. With frameSize 11, track 2 of frame
        // 2 is at index 2 * 11 + 2 - 1 = 23.
        const int16_t s = samples[static_cast<size_t>(f * frameSize + track - 1)];
        r = {std::min(r.min, s), std::max(r.max, s)};
    }
    return r;
}

// One recording to generate. frameSize is the number of samples stored per frame and may exceed
// tracks, in which case the extra samples must not leak into the summary.
struct Shape
{
    const char *name;
    int tracks;
    int frameSize;
    int64_t frames;
};

class SummaryShapeTest : public testing::TestWithParam<Shape>
{
protected:
    QTemporaryDir dir;
};

TEST_P(SummaryShapeTest, PointsAndColumnsHoldTheLowestAndHighestSampleOfTheirFrames)
{
    const Shape shape = GetParam();
    const std::string path = dir.filePath(QStringLiteral("take.ovw")).toStdString();
    const auto samples = generate(shape.frameSize, shape.frames, 7);
    writeRecording(path, samples);
    const RecordingLayout layout {shape.tracks, shape.frameSize, headerBytes};
    PosixFile file = PosixFile::openForReading(path);
    WaveformSummary summary;
    std::string error;
    int64_t reported = 0;
    // The callback keeps just the latest count, which must equal the full length once the summary
    // is done.
    ASSERT_TRUE(summariseRecording(file.fd(), layout, shape.frames, summary, error,
                                   [&](int64_t done) { reported = done; }))
        << error;
    EXPECT_EQ(reported, shape.frames);
    // Rounds up, so a partly filled last point counts: 131327 frames give 513 points, 100 frames
    // give 1 and 0 frames give 0.
    ASSERT_EQ(summary.finePoints(), (shape.frames + 255) / 256);

    for (int t = 1; t <= shape.tracks; ++t) {
        for (int64_t p = 0; p < summary.finePoints(); ++p) {
            // Fine point p covers frames p * 256 to p * 256 + 255. The reference clips the last
            // one at the end of the recording.
            ASSERT_EQ(summary.fine(p, t), bruteForce(samples, shape.frameSize, t, p * 256, 256))
                << "track " << t << " fine point " << p;
        }
        for (int64_t p = 0; p < summary.coarsePoints(); ++p) {
            ASSERT_EQ(summary.coarse(p, t),
                      bruteForce(samples, shape.frameSize, t, p * 65536, 65536))
                << "track " << t << " coarse point " << p;
        }
    }

    // Columns that start inside a coarse point and span several, as a zoomed-out view folds
    // them; the last ones run past the end of the recording.
    const int64_t framesPerColumn = 256 * 301;
    // fold() counts frames from 1, so this is frame 19712 counted from 0, the start of fine point
    // 77. The reference below counts from 0 and therefore subtracts 1.
    const int64_t firstFrame = 1 + 256 * 77;
    // The two extra columns make sure the last one starts past the end. For 197608 frames and
    // 77056 per column this gives 4: column 2 starts at 173824 and is cut short, column 3 starts
    // at 250880 and holds nothing.
    const int columns = static_cast<int>(shape.frames / framesPerColumn) + 2;
    WaveformColumns folded;
    summary.fold(firstFrame, framesPerColumn, columns, folded);
    for (int c = 0; c < columns; ++c) {
        for (int t = 1; t <= shape.tracks; ++t) {
            const SampleRange expected = bruteForce(
                samples, shape.frameSize, t, firstFrame - 1 + c * framesPerColumn, framesPerColumn);
            const ColumnSpan &span = folded.span(t, c);
            // For a column past the end the expected value is the default SampleRange, so fold()
            // must leave exactly that in its span.
            EXPECT_EQ((SampleRange {span.min, span.max}), expected)
                << "track " << t << " column " << c;
        }
    }
}

// The lengths are chosen around the point sizes: a last fine point one frame short of full, a last
// coarse point partly filled, a recording shorter than one fine point, and one with no frames at
// all.
INSTANTIATE_TEST_SUITE_P(Shapes, SummaryShapeTest,
                         testing::Values(Shape {"eight_tracks", 8, 8, 3 * 65536 + 1000},
                                         Shape {"one_track", 1, 1, 65536 * 2 + 255},
                                         Shape {"three_tracks", 3, 3, 200000},
                                         Shape {"wider_frames_than_tracks", 2, 11, 70000},
                                         Shape {"under_one_point", 4, 4, 100},
                                         Shape {"no_frames", 2, 2, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Gives each test a recording, its summary computed directly and a cache file saved from that
// summary. Tests then damage or replace one of these and see what is still accepted.
class SummaryCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("take.ovw")).toStdString();
        writeRecording(path, generate(layout.frameSize, frames, 3));
        // Taken after the recording is fully written, because the key holds the file's size and
        // modification time.
        key = summaryKeyOf(path);
        PosixFile file = PosixFile::openForReading(path);
        std::string error;
        ASSERT_TRUE(summariseRecording(file.fd(), layout, frames, summary, error));
        // The name of the cache file is derived from the recording's path in the key, so the
        // builder finds this same file when given the same cache folder.
        cacheFile = WaveformSummaryCache::fileFor(dir.filePath(QStringLiteral("cache")), key.path);
        ASSERT_TRUE(WaveformSummaryCache::save(cacheFile, key, summary));
    }

    QByteArray cached() const
    {
        QFile file(cacheFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Truncates first, so a shorter replacement leaves no tail of the old cache behind.
    void replaceCache(const QByteArray &bytes) const
    {
        QFile file(cacheFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir dir;
    const RecordingLayout layout {3, 3, headerBytes};
    const int64_t frames = 70000;
    std::string path;
    SummaryKey key;
    WaveformSummary summary;
    QString cacheFile;
};

TEST_F(SummaryCacheTest, LoadsOnlyAFaithfulCopyOfTheRecordingAsItIsNow)
{
    WaveformSummary loaded;
    ASSERT_TRUE(WaveformSummaryCache::load(cacheFile, key, layout, loaded));
    EXPECT_EQ(loaded.frames(), frames);
    // The form of std::equal with four iterators also compares the lengths, so a copy with missing
    // points fails.
    EXPECT_TRUE(std::equal(loaded.fineData().begin(), loaded.fineData().end(),
                           summary.fineData().begin(), summary.fineData().end()));
    EXPECT_TRUE(std::equal(loaded.coarseData().begin(), loaded.coarseData().end(),
                           summary.coarseData().begin(), summary.coarseData().end()));

    const QByteArray good = cached();
    // Works on a copy, so each row below starts from the undamaged bytes. XOR with a nonzero mask
    // is certain to change the byte.
    auto flipped = [&good](qsizetype at) {
        QByteArray bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        return bytes;
    };
    SummaryKey touched = key;
    // One nanosecond is enough: the time must match exactly, not roughly.
    touched.modifiedNs += 1;
    SummaryKey grown = key;
    // Six bytes are one more frame of three 16-bit samples.
    grown.size += 6;
    // Each row departs from the accepted case in one respect only, either the bytes, the key or
    // the layout, so a failure points to the check that let it through.
    const struct
    {
        const char *name;
        QByteArray bytes;
        SummaryKey key;
        RecordingLayout layout;
    } refused[] = {
        {"a point damaged", flipped(good.size() - 3), key, layout},
        {"the key damaged", flipped(40), key, layout},
        {"another program's file", flipped(0), key, layout},
        {"cut short", good.left(good.size() - 4), key, layout},
        {"longer", good + QByteArray(4, '\0'), key, layout},
        {"empty", QByteArray(), key, layout},
        {"the recording changed since", good, touched, layout},
        {"the recording grew since", good, grown, layout},
        {"another track count", good, key, RecordingLayout {2, 3, headerBytes}},
    };
    for (const auto &c : refused) {
        replaceCache(c.bytes);
        WaveformSummary out;
        EXPECT_FALSE(WaveformSummaryCache::load(cacheFile, c.key, c.layout, out)) << c.name;
    }
}

// The builder as the window drives it: the first open reads the recording and fills the cache,
// the next takes the cache, a damaged cache or a changed recording is read again.
class SummaryBuilderTest : public SummaryCacheTest
{
protected:
    // The spy is connected before start() so that no signal can be missed, and it is new for each
    // call so that an earlier build does not count. A build that reports failure instead of ready
    // makes this return false after the 20 second wait.
    bool build(WaveformSummaryBuilder &builder)
    {
        QSignalSpy ready(&builder, &WaveformSummaryBuilder::ready);
        builder.start({path, layout, dir.filePath(QStringLiteral("cache"))});
        return ready.wait(20000);
    }
};

TEST_F(SummaryBuilderTest, TakesTheCacheUnlessItIsDamagedOrTheRecordingChanged)
{
    // SetUp has already saved a cache, and the first build must find none.
    QFile::remove(cacheFile);
    WaveformSummaryBuilder builder;
    QSignalSpy progress(&builder, &WaveformSummaryBuilder::progress);
    ASSERT_TRUE(build(builder));
    EXPECT_FALSE(builder.lastFromCache());
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    EXPECT_TRUE(QFile::exists(cacheFile));

    ASSERT_TRUE(build(builder));
    EXPECT_TRUE(builder.lastFromCache());

    QByteArray damaged = cached();
    // Flips one bit in the middle of the file and leaves its length alone, so the size cannot give
    // the damage away.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x40);
    replaceCache(damaged);
    ASSERT_TRUE(build(builder));
    EXPECT_FALSE(builder.lastFromCache());
    EXPECT_EQ(builder.summary()->frames(), frames);
    WaveformSummary reloaded;
    EXPECT_TRUE(WaveformSummaryCache::load(cacheFile, summaryKeyOf(path), layout, reloaded))
        << "the damaged cache file is replaced by a good one";

    // A run appends loud frames: the summary is made again and shows them.
    std::vector<int16_t> loud(static_cast<size_t>(300 * layout.frameSize), 30000);
    // Adds 300 frames, which is 1800 bytes, behind the samples. The size in the recording's key
    // changes, so the cache saved for the shorter file no longer fits.
    writeRecording(path, loud, true);
    ASSERT_TRUE(build(builder));
    EXPECT_FALSE(builder.lastFromCache());
    EXPECT_EQ(builder.summary()->frames(), frames + 300);
    // Track 2 is asked on purpose: the full-scale spikes are in track 1, and the generated level
    // stops at 12000, so a maximum of 30000 can come only from the appended frames.
    EXPECT_EQ(builder.summary()->range(2, 0, builder.summary()->finePoints()).max, 30000);
}

TEST_F(SummaryBuilderTest, AMissingRecordingIsReportedNotSummarised)
{
    // The cache from SetUp is still in place, so this also shows that a cache does not stand in
    // for a recording that is gone.
    QFile::remove(QString::fromStdString(path));
    WaveformSummaryBuilder builder;
    QSignalSpy failed(&builder, &WaveformSummaryBuilder::failed);
    builder.start({path, layout, dir.filePath(QStringLiteral("cache"))});
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_TRUE(failed.front().at(0).toString().contains(QString::fromStdString(path)));
    EXPECT_EQ(builder.summary(), nullptr);
}

} // namespace
