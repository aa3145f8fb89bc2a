/*
 * Checks how an engine reads, writes, validates and measures a recording file whose header is 1354
 * bytes long. handBuiltHeader lays out a reference header byte by byte, and the fixture functions
 * supply its per-track values both to that image and to the expectations. Tests either save the
 * image in a scratch folder and load it through the engine, or let the engine write a file and
 * compare the result with the image. The engine finds its file through setRecordingFileName, so
 * that call comes before file operations unless an open descriptor is passed in.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace {

// Kept as literal bytes rather than derived, so that a change in deriveSignature fails a test
// instead of moving the expected value along with it.
constexpr std::array<uint8_t, 20> pinnedSignature = {
    0xB4, 0xD9, 0x59, 0x6B, 0x8C, 0xA2, 0xCE, 0xE8, 0xD2, 0x64,
    0x5B, 0x8F, 0xA1, 0x8B, 0x0E, 0x1C, 0x3E, 0x5A, 0x4E, 0x73,
};

// Different for each of the 64 tracks, so a shifted index shows up, and inside the 0 to 512 that
// validation accepts. Track 42 gives 294; track 43 gives 301, which wraps to 1.
int32_t fixtureVolume(int t)
{
    return (t * 7) % 300;
}
// Runs from -32 to 28, inside the accepted -32 to 32, and repeats every 13 tracks. Track 1 gives
// -27, track 12 gives 28 and track 13 wraps to -32.
int32_t fixturePan(int t)
{
    return (t * 5) % 65 - 32;
}
// Tracks 2 and 5 lie within the six tracks of the fixture. Track 40 lies beyond them: its setting
// is stored and read back, but it must not add to recordTrackCount.
bool fixtureRecords(int t)
{
    return t == 2 || t == 5 || t == 40;
}
// Track 5 also records, which gives the case where playback is set and playbackEnable must still
// be 0.
bool fixturePlays(int t)
{
    return t == 1 || t == 3 || t == 5;
}

// Blanks the whole 256-byte field first, so a shorter text ends in spaces rather than a zero byte.
// The caller passes Windows-1252 bytes, not UTF-8, and at most 256 of them.
void putText(std::vector<uint8_t> &b, size_t offset, const std::string &windows1252)
{
    std::fill_n(b.begin() + std::ptrdiff_t(offset), 256, uint8_t(' '));
    std::copy(windows1252.begin(), windows1252.end(), b.begin() + std::ptrdiff_t(offset));
}

// A six-track header written from the table of offsets, independently of the code under test.
std::vector<uint8_t> handBuiltHeader()
{
    // The tables follow one another without gaps: 64 four-byte volumes from 584, pans from 840,
    // two-byte record settings from 1096, playback settings from 1224, then ProtectTab at 1352.
    // Bytes not set below stay zero, among them the frame marks at 48 and 52.
    std::vector<uint8_t> b(1354, 0);
    std::copy(pinnedSignature.begin(), pinnedSignature.end(), b.begin());
    put32(b, 20, 6); // NoOfTracks
    put32(b, 24, 22050); // SampleRate
    put32(b, 32, 352800); // BufferFigure of an engine that has not run
    put32(b, 36, 1); // RecordMode
    put32(b, 40, 2); // PlaybackMode
    put32(b, 44, 6); // FrameSize
    // A count of days held as a double and stored low byte first. The quarter day has an exact
    // binary form, so tests can compare the loaded date with plain equality.
    const auto date = std::bit_cast<uint64_t>(45000.25);
    for (size_t i = 0; i < 8; ++i) {
        b[56 + i] = uint8_t(date >> (8 * i));
    }
    putText(b, 72, "Caf\xE9 \xA9"); // "Café ©"
    putText(b, 328, "Ann \x80"); // "Ann €"
    // All 64 slots are filled although the header names six tracks, because loading and validation
    // are tested on the whole table.
    for (int t = 1; t <= 64; ++t) {
        const size_t i = size_t(t - 1);
        put32(b, 584 + 4 * i, fixtureVolume(t));
        put32(b, 840 + 4 * i, fixturePan(t));
        put16(b, 1096 + 2 * i, fixtureRecords(t) ? -1 : 0);
        put16(b, 1224 + 2 * i, fixturePlays(t) ? -1 : 0);
    }
    put16(b, 1352, -1); // ProtectTab
    return b;
}

// Gives each test its own folder, host and engine. The host must stay declared before the engine,
// since members are initialised in that order and the engine is built from it. After loadFixture
// the engine keeps the file name, so a later CreateFile or UpdateWaveFileHeader acts on the same
// file.
class HeaderTest : public ::testing::Test
{
protected:
    std::string path() const { return folder.file("take.ovw"); }
    void loadFixture(const std::vector<uint8_t> &bytes)
    {
        writeAll(path(), bytes);
        engine.setRecordingFileName(path());
        ASSERT_TRUE(engine.LoadWaveFileHeader());
    }

    ScratchFolder folder;
    TestHost host;
    OvWaveMultitrack engine {host};
};

// Local time as a day count like the one in the header: 25569 is the serial of 1 January 1970, and
// the UTC offset is added before dividing by the 86400 seconds of a day.
double presentSerial()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return 25569.0 + double(now + local.tm_gmtoff) / 86400.0;
}

} // namespace

TEST(Signature, IsTheSameTwentyBytesEveryTime)
{
    EXPECT_EQ(deriveSignature(), pinnedSignature);
    TestHost host;
    EXPECT_EQ(OvWaveMultitrack(host).signature(), pinnedSignature);
}

TEST_F(HeaderTest, ReadsAHandBuiltHeader)
{
    auto bytes = handBuiltHeader();
    put32(bytes, 48, 100); // StartFrame
    put32(bytes, 52, 0); // EndFrame not set
    // Switched on beforehand, so that finding it off afterwards proves the load cleared it.
    engine.setPositioningOn(true);
    loadFixture(bytes);

    EXPECT_EQ(engine.NoOfTracks(), 6);
    EXPECT_EQ(engine.SampleRate(), 22050);
    EXPECT_EQ(engine.RecordMode(), 1);
    EXPECT_EQ(engine.PlaybackMode(), 2);
    EXPECT_EQ(engine.FrameSize(), 6);
    EXPECT_EQ(engine.StartFrame(), 100);
    // An end mark of 0 reads back as 1, even though the start mark of 100 lies beyond it.
    EXPECT_EQ(engine.EndFrame(), 1);
    EXPECT_EQ(engine.DateCreated(), 45000.25);
    EXPECT_EQ(engine.Title(), "Caf\u00e9 \u00a9");
    EXPECT_EQ(engine.Author(), "Ann \u20ac");
    EXPECT_TRUE(engine.ProtectTab());
    EXPECT_FALSE(engine.PositioningOn());
    for (int t = 1; t <= 64; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(engine.TrackPlaybackVolume(t), fixtureVolume(t));
        EXPECT_EQ(engine.TrackPlaybackPan(t), fixturePan(t));
        EXPECT_EQ(engine.TrackRecordSetting(t), fixtureRecords(t) ? -1 : 0);
        EXPECT_EQ(engine.TrackPlaybackSetting(t), fixturePlays(t) ? -1 : 0);
        // Recording wins over playback: tracks 1 and 3 give -1, while track 5 has both settings
        // and gives 0.
        EXPECT_EQ(engine.playbackEnable(t), fixturePlays(t) && !fixtureRecords(t) ? -1 : 0);
    }
    EXPECT_EQ(engine.firstRecordTrack(), 2);
    EXPECT_EQ(engine.secondRecordTrack(), 5);
    EXPECT_EQ(engine.recordTrackCount(), 2);
    // Worked out with the eight tracks in force before the load: (256 - 7) * 27 - 1, over 4.
    EXPECT_EQ(engine.TrackLeftAdjust(1), (249 * 59 - 1) / 4);
}

TEST_F(HeaderTest, ReadsFromADescriptorTheCallerOpened)
{
    // No recording file name is set here, so the load has to work from the descriptor alone.
    writeAll(path(), handBuiltHeader());
    const int fd = ::open(path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(engine.LoadWaveFileHeader(fd));
    EXPECT_EQ(engine.NoOfTracks(), 6);
    EXPECT_EQ(::close(fd), 0); // still open: the caller owns it
}

TEST_F(HeaderTest, CreatedFileMatchesTheHandBuiltOneApartFromTheDate)
{
    engine.setRecordingFileName(path());
    engine.setNoOfTracks(6);
    engine.setSampleRate(22050);
    engine.setRecordMode(1);
    engine.setPlaybackMode(2);
    engine.setTitle("Caf\u00e9 \u00a9");
    engine.setAuthor("Ann \u20ac");
    engine.setProtectTab(true);
    engine.setStartFrame(77); // marks of a new file are 0 whatever the engine holds
    for (int t = 1; t <= 64; ++t) {
        engine.setTrackPlaybackVolume(t, fixtureVolume(t));
        engine.setTrackPlaybackPan(t, fixturePan(t));
        // Any non-zero value is written as True.
        engine.setTrackRecordSetting(t, fixtureRecords(t) ? (t == 40 ? 1 : -1) : 0);
        engine.setTrackPlaybackSetting(t, fixturePlays(t) ? -1 : 0);
    }
    // The creation time cannot be known exactly, so it is bracketed by two clock readings. The
    // margin of 1e-9 days, under a tenth of a millisecond, only absorbs rounding.
    const double before = presentSerial();
    ASSERT_TRUE(engine.CreateFile());
    const double after = presentSerial();

    auto written = readAll(path());
    auto expected = handBuiltHeader();
    ASSERT_EQ(written.size(), 1354u);
    uint64_t dateBits = 0;
    for (size_t i = 0; i < 8; ++i) {
        dateBits |= uint64_t(written[56 + i]) << (8 * i);
    }
    const double date = std::bit_cast<double>(dateBits);
    EXPECT_GE(date, before - 1e-9);
    EXPECT_LE(date, after + 1e-9);
    // The date has been checked above, so it is blanked in both images and the other bytes can be
    // compared one for one.
    std::fill_n(written.begin() + 56, 8, 0);
    std::fill_n(expected.begin() + 56, 8, 0);
    for (size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(written[i], expected[i]) << "byte " << i;
    }
    EXPECT_EQ(engine.DateCreated(), 0.0) << "the engine's own date is left as it was";
}

TEST_F(HeaderTest, TextsAreCutPaddedAndTrimmed)
{
    // The letters change around the cut, so a cut one byte off would show: 256 bytes keep the 250
    // a's and "bcdefg".
    const std::string longTitle = std::string(250, 'a') + "bcdefghij" + std::string(41, 'z');
    ASSERT_EQ(longTitle.size(), 300u);
    engine.setRecordingFileName(path());
    engine.setTitle(longTitle);
    engine.setAuthor("  spaced out   ");
    ASSERT_TRUE(engine.CreateFile());

    const auto bytes = readAll(path());
    EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 328), longTitle.substr(0, 256));
    // The leading spaces are stored as given; trimming both ends happens on reading. Byte 583 is
    // the last of the author field.
    EXPECT_EQ(bytes[328], ' ');
    EXPECT_EQ(bytes[583], ' ');

    // A second engine, so the texts must come from the file and not from what the first engine was
    // given.
    OvWaveMultitrack reader(host);
    reader.setRecordingFileName(path());
    ASSERT_TRUE(reader.LoadWaveFileHeader());
    EXPECT_EQ(reader.Title(), longTitle.substr(0, 256));
    EXPECT_EQ(reader.Author(), "spaced out");
}

TEST_F(HeaderTest, CharactersWithoutAWindows1252ByteAreStoredAsQuestionMarks)
{
    engine.setRecordingFileName(path());
    engine.setTitle("\u65e5\u672c \u00fc");
    ASSERT_TRUE(engine.CreateFile());
    const auto bytes = readAll(path());
    // One question mark stands for each character, not for each of its three UTF-8 bytes. The
    // final space is the start of the padding.
    EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 77), "?? \xFC ");
}

// One change applied to a fresh valid header. expectedTracks serves twice: as the count
// ValidateHeader must report and, by being 0 or not, as its expected return value.
struct ValidationCase
{
    const char *name;
    std::function<void(std::vector<uint8_t> &)> change;
    int32_t expectedTracks; // 0: rejected
};

TEST_F(HeaderTest, ValidationRules)
{
    const std::vector<ValidationCase> cases = {
        {"unchanged", [](auto &) {}, 6},
        {"one track", [](auto &b) { put32(b, 20, 1), put32(b, 44, 1); }, 1},
        {"eight tracks", [](auto &b) { put32(b, 20, 8), put32(b, 44, 8); }, 8},
        {"no tracks", [](auto &b) { put32(b, 20, 0), put32(b, 44, 0); }, 0},
        {"nine tracks", [](auto &b) { put32(b, 20, 9), put32(b, 44, 9); }, 0},
        {"frame size apart from tracks", [](auto &b) { put32(b, 44, 7); }, 0},
        {"11025 Hz", [](auto &b) { put32(b, 24, 11025); }, 6},
        {"32000 Hz", [](auto &b) { put32(b, 24, 32000); }, 6},
        {"44100 Hz", [](auto &b) { put32(b, 24, 44100); }, 6},
        {"48000 Hz", [](auto &b) { put32(b, 24, 48000); }, 6},
        {"96000 Hz", [](auto &b) { put32(b, 24, 96000); }, 0},
        {"0 Hz", [](auto &b) { put32(b, 24, 0); }, 0},
        {"signature", [](auto &b) { b[19] ^= 1; }, 0},
        {"pan 33 on track 40", [](auto &b) { put32(b, 840 + 4 * 39, 33); }, 0},
        {"pan -33", [](auto &b) { put32(b, 840, -33); }, 0},
        {"pan -32 and 32", [](auto &b) { put32(b, 840, -32), put32(b, 844, 32); }, 6},
        {"volume 512", [](auto &b) { put32(b, 584 + 4 * 63, 512); }, 6},
        {"volume 513", [](auto &b) { put32(b, 584, 513); }, 0},
        {"volume -1", [](auto &b) { put32(b, 584, -1); }, 0},
        {"record setting 1", [](auto &b) { put16(b, 1096, 1); }, 0},
        {"playback setting 1 on track 64", [](auto &b) { put16(b, 1224 + 126, 1); }, 0},
        {"fields not examined",
         [](auto &b) {
             // Modes, a start mark, a ProtectTab and a date that would be odd in use still pass,
             // because validation does not look at these fields.
             put32(b, 36, 77), put32(b, 40, -5), put32(b, 48, -1), put16(b, 1352, 3);
             std::fill_n(b.begin() + 56, 8, 0xFF);
         },
         6},
    };
    engine.setRecordingFileName(path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = handBuiltHeader();
        c.change(bytes);
        writeAll(path(), bytes);
        // Starts at a value no case expects, so a rejected header must actively set the count to
        // 0.
        int32_t tracks = 99;
        EXPECT_EQ(engine.ValidateHeader(tracks), c.expectedTracks != 0);
        EXPECT_EQ(tracks, c.expectedTracks);
    }
    EXPECT_EQ(engine.NoOfTracks(), 8) << "validation leaves the engine alone";
}

TEST_F(HeaderTest, ValidationRejectsFilesItCannotRead)
{
    int32_t tracks = 99;
    engine.setRecordingFileName(path());
    EXPECT_FALSE(engine.ValidateHeader(tracks));
    EXPECT_EQ(tracks, 0);

    auto bytes = handBuiltHeader();
    // One byte short of a full header, the closest length that must be refused.
    bytes.resize(1353);
    writeAll(path(), bytes);
    tracks = 99;
    EXPECT_FALSE(engine.ValidateHeader(tracks));
    EXPECT_EQ(tracks, 0);
}

TEST_F(HeaderTest, NewFileAndItsLengthInFrames)
{
    engine.setRecordingFileName(path());
    EXPECT_FALSE(engine.NewFile()) << "no file yet";
    ASSERT_TRUE(engine.CreateFile());
    EXPECT_EQ(std::filesystem::file_size(path()), 1354u);
    EXPECT_TRUE(engine.NewFile());

    // Frames are (length - 3000) / 16, where 16 is two bytes for each of the eight default tracks.
    // A bare header gives (1354 - 3000) / 16 = -102.875, and the result is neither clamped nor
    // rounded. NewFile holds only at exactly 1354 bytes.
    const struct
    {
        uintmax_t length;
        double frames;
    } lengths[] = {{1354, -102.875}, {3016, 1.0}, {3008, 0.5}, {3000 + 16 * 44100, 44100.0}};
    for (const auto &l : lengths) {
        SCOPED_TRACE(l.length);
        std::filesystem::resize_file(path(), l.length);
        EXPECT_EQ(engine.FileSizeInSamples(), l.frames);
        EXPECT_EQ(engine.NewFile(), l.length == 1354);
    }
}

TEST_F(HeaderTest, LengthBeyondFourGibibytesIsCounted)
{
    engine.setRecordingFileName(path());
    ASSERT_TRUE(engine.CreateFile());
    // A length cut to 32 bits would be 3016 and count as 1 frame instead of 268435457.
    const uintmax_t length = 3000 + (uintmax_t(1) << 32) + 16; // sparse: nothing is written
    std::error_code error;
    std::filesystem::resize_file(path(), length, error);
    if (error) {
        GTEST_SKIP() << "the file system cannot hold a file of 4 GiB";
    }
    EXPECT_EQ(engine.FileSizeInSamples(), double((uintmax_t(1) << 32) + 16) / 16);
}

TEST_F(HeaderTest, EraseReplacesARecordingByAnEmptyOne)
{
    auto bytes = handBuiltHeader();
    put32(bytes, 48, 500);
    put32(bytes, 52, 900);
    // 100 frames of six two-byte samples, so there is audio as well as a header for CreateFile to
    // discard.
    bytes.resize(3000 + 12 * 100, 0x55);
    loadFixture(bytes);
    ASSERT_TRUE(engine.CreateFile());
    const auto erased = readAll(path());
    ASSERT_EQ(erased.size(), 1354u);
    // The span has a fixed extent of 1354, so the size must be asserted before it is built. The
    // header's arrays count from 0: index 2 is track 3.
    const auto header
        = WaveFileHeader::fromBytes(std::span<const uint8_t, 1354>(erased.data(), 1354));
    EXPECT_EQ(header.StartFrame, 0);
    EXPECT_EQ(header.EndFrame, 0);
    EXPECT_EQ(header.NoOfTracks, 6);
    EXPECT_EQ(header.TrackPlaybackVolume[2], fixtureVolume(3));
}

TEST_F(HeaderTest, UpdateRewritesSettingsAndKeepsTextsDateAndReservedFields)
{
    auto bytes = handBuiltHeader();
    put32(bytes, 28, 1234); // Reserved1
    for (size_t i = 0; i < 8; ++i) {
        bytes[64 + i] = uint8_t(i + 1); // Reserved2
    }
    loadFixture(bytes);
    engine.setTitle("changed, but not written by an update");
    engine.setTrackPlaybackVolume(4, 256);
    engine.setStartFrame(1000);
    engine.setEndFrame(2000);
    engine.setProtectTab(false);
    ASSERT_TRUE(engine.UpdateWaveFileHeader());

    auto updated = readAll(path());
    ASSERT_EQ(updated.size(), 1354u);
    // Starting from the loaded bytes means every field not patched below, the title and reserved
    // fields included, must survive the update unchanged.
    auto expected = bytes;
    put32(expected, 32, 6 * 44100); // BufferFigure: tracks times device samples before a run
    put32(expected, 48, 1000);
    put32(expected, 52, 2000);
    put32(expected, 584 + 4 * 3, 256);
    put16(expected, 1352, 0);
    EXPECT_EQ(updated, expected);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(HeaderTest, UpdateDuringARunIsDeferred)
{
    loadFixture(handBuiltHeader());
    // Marks a run as active without playing anything. The update must then return false, leave the
    // file alone and remember that it is owed, without showing a message.
    engine.runState().started(RunKind::Mixdown);
    engine.setTrackPlaybackVolume(1, 0);
    EXPECT_FALSE(engine.UpdateWaveFileHeader());
    EXPECT_TRUE(engine.headerUpdatePending());
    EXPECT_EQ(readAll(path()), handBuiltHeader());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(HeaderTest, UpdateOfAVanishedFileShowsTheMessage)
{
    engine.setRecordingFileName(path());
    // The file was never created, so an update must not bring one into being.
    EXPECT_FALSE(engine.UpdateWaveFileHeader());
    EXPECT_FALSE(std::filesystem::exists(path())) << "no header-only file left behind";
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "Cannot update the recording file header (" + path()
                  + "). The file may have been moved, deleted or be read-only. Any changes you "
                    "have just made to the configuration will not be restored when you next open "
                    "the file.");
}

TEST_F(HeaderTest, UpdateOfAReadOnlyFileShowsTheMessage)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    loadFixture(handBuiltHeader());
    // Reading stays allowed, so the unchanged contents can still be checked afterwards.
    std::filesystem::permissions(path(), std::filesystem::perms::owner_read);
    EXPECT_FALSE(engine.UpdateWaveFileHeader());
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(readAll(path()), handBuiltHeader());
}

TEST_F(HeaderTest, CreateFailsQuietlyWhereNoFileCanBeMade)
{
    // The parent folder does not exist. Unlike a failed update, a failed creation reports only
    // through its return value.
    engine.setRecordingFileName(folder.file("missing-folder/take.ovw"));
    EXPECT_FALSE(engine.CreateFile());
    EXPECT_TRUE(host.messages.empty());
}

// Headers are outside input: the file browser loads them without validating first.
TEST_F(HeaderTest, ShortFileLeavesTheEngineUnchanged)
{
    auto bytes = handBuiltHeader();
    bytes.resize(1000);
    writeAll(path(), bytes);
    engine.setRecordingFileName(path());
    engine.setTitle("kept");
    EXPECT_FALSE(engine.LoadWaveFileHeader());
    EXPECT_FALSE(engine.LoadWaveFileHeader(-3));
    EXPECT_EQ(engine.Title(), "kept");
    EXPECT_EQ(engine.NoOfTracks(), 8);
    // The length formula would give (1000 - 3000) / 16 = -125; a file too short to hold a header
    // counts as 0 instead.
    EXPECT_EQ(engine.FileSizeInSamples(), 0.0);
}

TEST_F(HeaderTest, DamagedValuesLoadWithoutHarm)
{
    auto bytes = handBuiltHeader();
    constexpr int32_t huge = std::numeric_limits<int32_t>::max();
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    put32(bytes, 20, huge); // NoOfTracks
    put32(bytes, 24, -1); // SampleRate
    put32(bytes, 36, lowest); // RecordMode
    put32(bytes, 40, 7); // PlaybackMode
    put32(bytes, 44, 0); // FrameSize
    std::fill_n(bytes.begin() + 56, 8, 0xFF); // DateCreated: a NaN
    // Volumes and pans alternate between the two extremes of int32_t in opposite phase, and all 64
    // tracks are set to record.
    for (size_t i = 0; i < 64; ++i) {
        put32(bytes, 584 + 4 * i, i % 2 ? lowest : huge);
        put32(bytes, 840 + 4 * i, i % 2 ? huge : lowest);
        put16(bytes, 1096 + 2 * i, -1);
    }
    loadFixture(bytes);

    EXPECT_EQ(engine.SampleRate(), 32000);
    EXPECT_EQ(engine.DateCreated(), 0.0);
    EXPECT_EQ(engine.FileSizeInSamples(), 0.0) << "frame size 0 leaves nothing to count";
    // Runs the calculations that use the loaded values, so the extremes are exercised beyond the
    // load itself. The record tracks are still the first two set, and the buffer geometry must be
    // refused with an error text.
    engine.Setup();
    engine.Update();
    EXPECT_EQ(engine.firstRecordTrack(), 1);
    EXPECT_EQ(engine.secondRecordTrack(), 2);
    engine.ChangePosition(500, 1000);
    EXPECT_EQ(engine.startPosition(), 1);
    std::string error;
    EXPECT_FALSE(engine.ComputeBufferGeometry(engine.PlaybackMode(), error));
    EXPECT_FALSE(error.empty());
}
