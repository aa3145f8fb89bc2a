// The summary behind the zoomed-out waveform: its points against a brute-force minimum and
// maximum of generated recordings, its cache refusing anything but a faithful copy, and the
// builder that takes it from the cache or makes it again.

#include "dialogs/WaveformSummary.h"
#include "dialogs/WaveformSummaryBuilder.h"
#include "dialogs/WaveformSummaryCache.h"
#include "engine/format/PosixFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks a two-level waveform summary by generating recordings, writing them to temporary files,
// and comparing each stored range with one found by scanning the samples directly. The cache
// fixture keeps a recording, its key, its summary and its cache file; tests then change one of
// these and expect a refusal or a rebuild. Loads of planted files run in a forked child, so a
// reader that hangs or exhausts memory cannot stop the suite. The builder fixture inherits that
// setup and waits on Qt signals for each result. Tracks and the first frame of a fold count from
// 1, points and columns from 0.
void PrintTo(const SampleRange &r, std::ostream *out)
{
    *out << "[" << r.min << ", " << r.max << "]";
}

namespace {

// The layout passed to the summariser must carry the same number. A reader that began at offset 0
// would take the filler "hh" for the sample 26728, well beyond the ordinary level of 12000, and
// the ranges would differ.
constexpr int64_t headerBytes = 3000;

// Samples in file order, frame after frame; a few full-scale spikes so that a point which
// misses one frame of its run shows it.
std::vector<int16_t> generate(int frameSize, int64_t frames, unsigned seed)
{
    // A fixed seed gives the same samples on each run of one build, so a failing point can be
    // reproduced.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(-12000, 12000);
    std::vector<int16_t> samples(static_cast<size_t>(frames * frameSize));
    for (auto &s : samples) {
        s = static_cast<int16_t>(level(random));
    }
    // Only the first track gets spikes, at frames 37, 4136, 8235 and so on, starting with -32768
    // and then alternating in sign. As 4099 is 16 * 256 + 3, each spike sits three frames later in
    // its run of 256 than the one before.
    for (int64_t f = 37; f < frames; f += 4099) {
        samples[static_cast<size_t>(f * frameSize)] = (f / 4099) % 2 ? 32767 : -32768;
    }
    return samples;
}

// Writes the header only for a fresh file; appending adds bare samples, which is how a recording
// grows. The ASSERT leaves just this helper, so a caller carries on after a failure here.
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

// Reference answer for a run of frames, clipped to the end of the recording. A run that starts at
// or past the end gives a value-initialised range, which is what the summary must return there
// too.
SampleRange bruteForce(const std::vector<int16_t> &samples, int frameSize, int track,
                       int64_t firstFrame, int64_t frames)
{
    const int64_t total = static_cast<int64_t>(samples.size()) / frameSize;
    const int64_t end = std::min(firstFrame + frames, total);
    if (firstFrame >= end) {
        return {};
    }
    // Starts inverted so that the first sample replaces both ends.
    SampleRange r {32767, -32768};
    for (int64_t f = firstFrame; f < end; ++f) {
        // Samples are interleaved and tracks count from 1: frame 2 of track 2 in frames of 11
        // samples is at index 2 * 11 + 1 = 23.
        const int16_t s = samples[static_cast<size_t>(f * frameSize + track - 1)];
        r = {std::min(r.min, s), std::max(r.max, s)};
    }
    return r;
}

struct Shape
{
    const char *name;
    int tracks;
    // Samples from one frame to the next. It may exceed the number of tracks, and the surplus
    // samples must then not reach any track's range.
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
    // The callback keeps only the latest count, so the check below looks at the final report.
    ASSERT_TRUE(summariseRecording(file.fd(), layout, shape.frames, summary, error,
                                   [&](int64_t done) { reported = done; }))
        << error;
    EXPECT_EQ(reported, shape.frames);
    // A part-filled run still gets a point: 100 frames make 1, 131327 make 513, and no frames make
    // 0.
    ASSERT_EQ(summary.finePoints(), (shape.frames + 255) / 256);

    for (int t = 1; t <= shape.tracks; ++t) {
        for (int64_t p = 0; p < summary.finePoints(); ++p) {
            ASSERT_EQ(summary.fine(p, t), bruteForce(samples, shape.frameSize, t, p * 256, 256))
                << "track " << t << " fine point " << p;
        }
        // A coarse point covers 256 fine ones, 65536 frames; bruteForce clips the last run just as
        // the recording ends.
        for (int64_t p = 0; p < summary.coarsePoints(); ++p) {
            ASSERT_EQ(summary.coarse(p, t),
                      bruteForce(samples, shape.frameSize, t, p * 65536, 65536))
                << "track " << t << " coarse point " << p;
        }
    }

    // Columns that start inside a coarse point and span several, as a zoomed-out view folds
    // them; the last ones run past the end of the recording.
    const int64_t framesPerColumn = 256 * 301;
    // Frames count from 1 here, so this is zero-based frame 19712, the start of fine point 77.
    // That is why the reference below subtracts 1.
    const int64_t firstFrame = 1 + 256 * 77;
    // The two extra columns reach beyond the end. With 197608 frames there are 4: column 2 runs
    // from frame 173824 and is cut short, and column 3 starts at 250880 and is empty.
    const int columns = static_cast<int>(shape.frames / framesPerColumn) + 2;
    WaveformColumns folded;
    summary.fold(firstFrame, framesPerColumn, columns, folded);
    for (int c = 0; c < columns; ++c) {
        for (int t = 1; t <= shape.tracks; ++t) {
            const SampleRange expected = bruteForce(
                samples, shape.frameSize, t, firstFrame - 1 + c * framesPerColumn, framesPerColumn);
            const ColumnSpan &span = folded.span(t, c);
            EXPECT_EQ((SampleRange {span.min, span.max}), expected)
                << "track " << t << " column " << c;
        }
    }
}

// The frame counts put the end in different places: 2 * 65536 + 255 stops one frame short of a
// full fine point, 200000 leaves 64 frames over. The name of each shape becomes the suffix of its
// test.
INSTANTIATE_TEST_SUITE_P(Shapes, SummaryShapeTest,
                         testing::Values(Shape {"eight_tracks", 8, 8, 3 * 65536 + 1000},
                                         Shape {"one_track", 1, 1, 65536 * 2 + 255},
                                         Shape {"three_tracks", 3, 3, 200000},
                                         Shape {"wider_frames_than_tracks", 2, 11, 70000},
                                         Shape {"under_one_point", 4, 4, 100},
                                         // Read in many chunks, the last a part of one.
                                         Shape {"many_chunks", 8, 8, 2 * 262144 + 70001},
                                         Shape {"seven_tracks_many_chunks", 7, 7, 3 * 262144 + 3},
                                         Shape {"no_frames", 2, 2, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

class SummaryCacheTest : public testing::Test
{
protected:
    // The key is taken after the recording is written, because it carries the file's size and
    // modification time. The test makes no cache folder itself, so saving also has to work from a
    // folder that was not there before.
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("take.ovw")).toStdString();
        writeRecording(path, generate(layout.frameSize, frames, 3));
        key = summaryKeyOf(path);
        PosixFile file = PosixFile::openForReading(path);
        std::string error;
        ASSERT_TRUE(summariseRecording(file.fd(), layout, frames, summary, error));
        cacheFile = WaveformSummaryCache::fileFor(dir.filePath(QStringLiteral("cache")), key.path);
        ASSERT_TRUE(WaveformSummaryCache::save(cacheFile, key, summary));
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a file that
    // fails to open gives an empty array.
    QByteArray cached() const
    {
        QFile file(cacheFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Overwrites the file in place. The QFile closes on return, so the bytes are on disk before
    // the next load.
    void replaceCache(const QByteArray &bytes) const
    {
        QFile file(cacheFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir dir;
    const RecordingLayout layout {3, 3, headerBytes};
    // Gives 274 fine points and 2 coarse ones, the second covering only 4464 frames, so both
    // levels end in a partial point.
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
    // The form of std::equal with both ends also fails when the lengths differ.
    EXPECT_TRUE(std::equal(loaded.fineData().begin(), loaded.fineData().end(),
                           summary.fineData().begin(), summary.fineData().end()));
    EXPECT_TRUE(std::equal(loaded.coarseData().begin(), loaded.coarseData().end(),
                           summary.coarseData().begin(), summary.coarseData().end()));

    const QByteArray good = cached();
    // Changes one bit of a copy. Writing to the copy detaches it from the shared data, so the good
    // bytes stay intact for the other cases.
    auto flipped = [&good](qsizetype at) {
        QByteArray bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        return bytes;
    };
    SummaryKey touched = key;
    touched.modifiedNs += 1;
    SummaryKey grown = key;
    // Six bytes are one more frame of three 16-bit samples.
    grown.size += 6;
    // Each case departs from the good load in one respect: either the bytes are altered under the
    // right key and layout, or good bytes are asked for with another key or layout.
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

// Loads `file` in a child process whose address space is held to what it has plus 512 MiB and
// which an alarm ends after 20 seconds, so that reading without end or waiting for ever shows
// as a failed child instead of taking the test with it. The child's exit code says whether the
// cache was loaded, or that it ran out of memory.
struct BoundedLoad
{
    bool ended = false; // on its own, neither killed by a signal nor stopped by the alarm
    bool loaded = false;
};

BoundedLoad loadInABoundedChild(const QString &file, const SummaryKey &key,
                                const RecordingLayout &layout)
{
    // The limits below are set in the child alone, so the test process keeps its own.
    const pid_t child = ::fork();
    if (child == 0) {
        // The first number in statm is the total program size in pages. RLIMIT_AS bounds the whole
        // address space, so the allowance must be added to what the child already maps.
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room
            = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t {512} << 20);
        const rlimit memory {room, room};
        ::setrlimit(RLIMIT_AS, &memory);
        ::alarm(20);
        // Exit code 0 means refused, 1 loaded, 2 an exception. _exit skips the exit handlers and
        // buffered output inherited from the test process, which would otherwise run or print
        // twice.
        try {
            WaveformSummary out;
            ::_exit(WaveformSummaryCache::load(file, key, layout, out) ? 1 : 0);
        } catch (...) { // out of memory
            ::_exit(2);
        }
    }
    int status = 0;
    // A child ended by the alarm's signal did not exit normally, and code 2 is above 1; both count
    // as not having ended on its own.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) > 1) {
        return {};
    }
    return {true, WEXITSTATUS(status) == 1};
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What another program or a careless hand may leave under a cache file's name: none of it is
// read, none of it stalls or swells the reader, and saving puts a regular file in its place
// without writing through a link.
TEST_F(SummaryCacheTest, AHostileCacheFileIsNeitherReadNorWrittenThrough)
{
    // A valid summary for the same key. If the reader followed a link to it the load would
    // succeed, so a refusal must come from the link itself.
    const QString good = dir.filePath(QStringLiteral("good.summary"));
    ASSERT_TRUE(QFile::copy(cacheFile, good));
    const QString other = dir.filePath(QStringLiteral("other.txt"));
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own words");
    }
    const QByteArray otherBefore = contentOf(other);
    const QByteArray goodBefore = contentOf(good);
    const QDir cacheFolder = QFileInfo(cacheFile).absoluteDir();
    const QByteArray name = QFile::encodeName(cacheFile);
    const struct
    {
        const char *planted;
        std::function<bool()> plant;
        // Whether saving can put a regular file there; a folder under that name cannot be replaced
        // by one.
        bool saves;
    } cases[] = {
        {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", name) == 0; }, true},
        {"a pipe", [&] { return ::mkfifo(name, 0600) == 0; }, true},
        {"a sparse file of 3 GiB",
         [&] {
             // Resizing sets the length without writing data. At 3 GiB it is far more than the
             // child's extra 512 MiB, so reading it whole would fail.
             QFile file(cacheFile);
             return file.open(QIODevice::WriteOnly) && file.resize(int64_t {3} << 30);
         },
         true},
        {"a link to a good summary", [&] { return ::symlink(QFile::encodeName(good), name) == 0; },
         true},
        {"a link to another file", [&] { return ::symlink(QFile::encodeName(other), name) == 0; },
         true},
        {"a folder", [&] { return QDir().mkdir(cacheFile); }, false},
    };
    for (const auto &c : cases) {
        // Removes a link itself, not what it points to, and clears the regular file that the
        // previous case saved.
        QFile::remove(cacheFile);
        ASSERT_TRUE(c.plant()) << c.planted;
        // Opening a pipe for reading normally blocks until a writer appears, and there is none;
        // the child's alarm bounds that wait.
        const BoundedLoad load = loadInABoundedChild(cacheFile, key, layout);
        EXPECT_TRUE(load.ended) << c.planted << ": the reader was killed or never returned";
        EXPECT_FALSE(load.loaded) << c.planted;

        EXPECT_EQ(WaveformSummaryCache::save(cacheFile, key, summary), c.saves) << c.planted;
        EXPECT_TRUE(contentOf(other) == otherBefore) << c.planted << ": another file was written";
        EXPECT_TRUE(contentOf(good) == goodBefore) << c.planted << ": another file was written";
        // The pattern matches names that begin with a dot, and QDir::Files keeps "." and ".." out
        // of the list.
        EXPECT_TRUE(
            cacheFolder.entryList({QStringLiteral(".*")}, QDir::Hidden | QDir::Files).isEmpty())
            << c.planted << ": a temporary file was left behind";
        struct stat info
        {
        };
        // lstat looks at the entry itself; stat would follow a remaining link and could report a
        // regular file.
        ASSERT_EQ(::lstat(name, &info), 0) << c.planted;
        EXPECT_EQ(S_ISREG(info.st_mode), c.saves) << c.planted;
        if (c.saves) {
            WaveformSummary loaded;
            EXPECT_TRUE(WaveformSummaryCache::load(cacheFile, key, layout, loaded)) << c.planted;
        }
        // Clears the folder of the last case, which QFile::remove cannot; on a regular file it
        // just fails.
        QDir().rmdir(cacheFile);
    }
}

// The program names both its organisation and itself "Tamrix" (as main does); the summaries
// still go one level below the user's cache folder, not in Tamrix/Tamrix.
TEST(SummaryCacheFolder, IsOneLevelBelowTheUsersCacheFolder)
{
    // The names and the environment variable belong to the whole process, so they are kept here
    // and put back for the tests that follow.
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
    QCoreApplication::setOrganizationName(QStringLiteral("Tamrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Tamrix"));

    EXPECT_EQ(WaveformSummaryCache::defaultFolder().toStdString(),
              QDir(home.path()).filePath(QStringLiteral("Tamrix/waveforms")).toStdString());

    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
    qputenv("XDG_CACHE_HOME", cacheHome);
}

// The builder as the window drives it: the first open reads the recording and fills the cache,
// the next takes the cache, a damaged cache or a changed recording is read again.
class SummaryBuilderTest : public SummaryCacheTest
{
protected:
    // Runs the event loop until the summary is ready, or returns false after 20 seconds. The cache
    // folder is the one SetUp used, so cacheFile is the very file the builder reads and writes.
    bool build(WaveformSummaryBuilder &builder)
    {
        QSignalSpy ready(&builder, &WaveformSummaryBuilder::ready);
        builder.start({path, layout, dir.filePath(QStringLiteral("cache"))});
        return ready.wait(20000);
    }
};

TEST_F(SummaryBuilderTest, TakesTheCacheUnlessItIsDamagedOrTheRecordingChanged)
{
    // SetUp already filled the cache; without this the first build would not have to read the
    // recording.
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
    // Flipping one bit leaves the length and the recording's key as they were, so only a check of
    // the content can notice it.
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
    writeRecording(path, loud, true);
    ASSERT_TRUE(build(builder));
    EXPECT_FALSE(builder.lastFromCache());
    EXPECT_EQ(builder.summary()->frames(), frames + 300);
    // Track 2 is asked because generate puts spikes only on track 1. Its earlier samples stay
    // within 12000, so 30000 can come only from the appended frames.
    EXPECT_EQ(builder.summary()->range(2, 0, builder.summary()->finePoints()).max, 30000);
}

TEST_F(SummaryBuilderTest, AMissingRecordingIsReportedNotSummarised)
{
    // The cache file from SetUp is still in place, so this also shows that a cached summary does
    // not stand in for a recording that is gone.
    QFile::remove(QString::fromStdString(path));
    WaveformSummaryBuilder builder;
    QSignalSpy failed(&builder, &WaveformSummaryBuilder::failed);
    builder.start({path, layout, dir.filePath(QStringLiteral("cache"))});
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_TRUE(failed.front().at(0).toString().contains(QString::fromStdString(path)));
    EXPECT_EQ(builder.summary(), nullptr);
}

} // namespace
