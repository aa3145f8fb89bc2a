// Sound files into tracks: what lands where, what stays as it was, and what is refused.

#include "SoundFileSupport.h"
#include "engine/runs/ImportRun.h"
#include "engine/runs/StemExportRun.h"
#include "engine/undo/UndoJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using runtest::RunHost;
using runtest::Samples;
using namespace soundtest;

// Fixture for an import into a recording made from known samples. makeRecording writes the file,
// points the engine at it and keeps the samples, import runs ImportSound on that engine, and the
// test then reads the file back and compares it with the kept samples; what the engine tells the
// user collects in host.messages.
class SoundImport : public testing::Test
{
protected:
    void makeRecording(int tracks, int64_t frames, int rate = 44100)
    {
        // The seed comes from the shape, so a recording of a given shape has the same samples on
        // every run and a failure can be repeated.
        samples = runtest::randomSamples(tracks, frames, unsigned(frames + tracks));
        runtest::writeRecording(recording, rate, samples, &engine);
    }

    // By default the sound starts at the first frame, which is 1 and not 0, and its channels stay
    // apart; mono folds a stereo sound into one track.
    bool import(const std::string &sound, int track, int64_t atFrame = 1, bool mono = false)
    {
        return ImportSound(engine, {sound, track, atFrame, mono});
    }

    // The order of these members matters: the recording's path is built from scratch, and the
    // engine holds on to host, so each must be constructed before its user and destroyed after it.
    ScratchFolder scratch;
    const std::string recording = scratch.file("take.ovw");
    RunHost host;
    OvWaveMultitrack engine {host};
    Samples samples;
};

struct RoundTrip
{
    const char *type;
    bool exact; // else within a level and spectrum tolerance
};

// A track exported and imported into an empty recording of the same rate: the lossless types
// give back every sample; the lossy ones the tone at its level.
TEST_F(SoundImport, RoundTripsThroughEveryType)
{
    const std::vector<RoundTrip> cases
        = {{"wav", true}, {"flac", true}, {"ogg", false}, {"opus", false}, {"mp3", false}};
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.type);
        const auto type = soundFileTypeFor(std::string("x.") + c.type);
        ASSERT_TRUE(type);
        const int64_t frames = 88200;
        Samples source {2, {}};
        source.data = c.exact ? runtest::randomSamples(2, frames, 7).data
                              : sine({1000, 440}, 44100, size_t(frames), 8000);
        runtest::writeRecording(recording, 44100, source, &engine);
        engine.setTrackPlaybackSetting(1, -1);
        engine.setTrackPlaybackSetting(2, 0);
        engine.runState().goAhead(RunKind::StemExport);
        std::vector<std::string> written;
        ASSERT_TRUE(ExportTracks(engine, scratch.file("."), *type, 0, written));
        ASSERT_EQ(written.size(), 1u);

        const std::string empty = scratch.file(std::string("empty-") + c.type + ".ovw");
        runtest::writeRecording(empty, 44100, Samples {1, {}}, &engine);
        ASSERT_TRUE(import(written[0], 1));

        EXPECT_EQ(host.messages, std::vector<std::string>());
        const auto back = recordingSamples(empty, 1).data;
        const auto sent = trackSamples(source, 1, 1, frames);
        if (c.exact) {
            EXPECT_TRUE(back == sent);
            continue;
        }
        ASSERT_GE(back.size(), size_t(frames) * 9 / 10);
        const size_t from = size_t(frames) / 4, to = size_t(frames) * 3 / 4;
        EXPECT_NEAR(20 * std::log10(rms(back, from, to) / rms(sent, from, to)), 0.0, 0.5);
        EXPECT_LT(largestDeviationFromSine(back, from, to, 1000, 44100), 8000 * 0.05);
    }
}

// The rate converter keeps its state from block to block: a tone brought from 48000 Hz to
// 44100 Hz stays one clean tone across every join, at its level.
TEST_F(SoundImport, AnotherRateIsConvertedWithoutClicksAtTheJoins)
{
    makeRecording(2, 0);
    const std::string sound = scratch.file("tone48.wav");
    ASSERT_EQ(writeSound(sound, 1, 48000, sine({1000}, 48000, 48000 * 3, 10000)), "");

    ASSERT_TRUE(import(sound, 2));

    const Samples back = recordingSamples(recording, 2);
    // 144000 frames at 48000 Hz become 132300 at 44100 Hz; the converter may miss that by up to
    // 64.
    ASSERT_NEAR(double(back.frames()), 44100.0 * 3, 64);
    const auto tone = trackSamples(back, 2, 1, back.frames());
    const size_t from = 2000, to = size_t(back.frames()) - 2000; // clear of the filter's edges
    EXPECT_NEAR(rms(tone, from, to), 10000 / std::sqrt(2.0), 10000 / std::sqrt(2.0) * 0.01);
    EXPECT_LT(largestDeviationFromSine(tone, from, to, 1000, 44100), 4.0);
    // The import made the recording longer, so track 1 must have been filled with silence for the
    // whole new length.
    EXPECT_EQ(trackSamples(back, 1, 1, back.frames()), std::vector<int16_t>(tone.size(), 0));
}

struct StereoCase
{
    const char *name;
    int64_t recordingFrames;
    int64_t atFrame;
    int64_t soundFrames;
};

// SoundImport is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class StereoImport : public SoundImport, public testing::WithParamInterface<StereoCase>
{
};

// A stereo sound goes into tracks 3 and 4 of eight; the other six keep every sample, and where
// the sound runs past the old end they are silent.
TEST_P(StereoImport, FillsTwoTracksAndLeavesTheOthers)
{
    const StereoCase &c = GetParam();
    makeRecording(8, c.recordingFrames);
    const std::string sound = scratch.file("pair.wav");
    const Samples pair = runtest::randomSamples(2, c.soundFrames, 99);
    ASSERT_EQ(writeSound(sound, 2, 44100, pair.data), "");

    ASSERT_TRUE(import(sound, 3, c.atFrame)) << testing::PrintToString(host.messages);

    EXPECT_EQ(host.messages, std::vector<std::string>());
    const Samples back = recordingSamples(recording, 8);
    // Frames count from 1, hence the minus one: 50000 frames placed at 40001 end at 90000, past
    // the old end of 60000. A sound that ends inside the recording must not shorten it.
    const int64_t end = std::max(c.recordingFrames, c.atFrame + c.soundFrames - 1);
    ASSERT_EQ(back.frames(), end);
    // Eight 16-bit tracks take 16 bytes a frame after the 3000-byte header. The exact size catches
    // a stray partial frame, which the division in frames() would hide.
    EXPECT_EQ(std::filesystem::file_size(recording), 3000 + uint64_t(end) * 16);
    for (int t = 1; t <= 8; ++t) {
        SCOPED_TRACE(t);
        for (int64_t f = 1; f <= end; ++f) {
            const bool imported
                = (t == 3 || t == 4) && f >= c.atFrame && f < c.atFrame + c.soundFrames;
            // Tracks 3 and 4 map to channels 1 and 2 of the sound. Elsewhere at() gives 0 past the
            // old end, which also covers the gap before a sound that starts later: frames 30001 to
            // 70000 in AfterAGap.
            const int16_t expected
                = imported ? pair.at(f - c.atFrame + 1, t - 2) : samples.at(f, t);
            // Stopping at the first wrong frame gives one failure for a track instead of
            // thousands.
            if (back.at(f, t) != expected) {
                ADD_FAILURE() << "frame " << f << ": " << back.at(f, t) << " not " << expected;
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StereoImport,
                         testing::Values(StereoCase {"Inside", 100000, 20001, 50000},
                                         StereoCase {"PastTheEnd", 60000, 40001, 50000},
                                         StereoCase {"AfterAGap", 30000, 70001, 45000},
                                         StereoCase {"IntoAnEmptyRecording", 0, 1, 1000}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SoundImport, AStereoSoundMixedToMonoTakesOneTrack)
{
    makeRecording(2, 1000);
    const std::string sound = scratch.file("pair.wav");
    // The averages are 150.5, -150.5, 32767 and -32767.5. The expected 151, -151 and -32768 show
    // halves rounded away from zero, and the loudest pair must come through without overflow.
    const std::vector<int16_t> pair = {100, 201, -100, -201, 32767, 32767, -32768, -32767};
    ASSERT_EQ(writeSound(sound, 2, 44100, pair), "");

    ASSERT_TRUE(import(sound, 2, 1, true));

    const Samples back = recordingSamples(recording, 2);
    // The sound has four frames, so the fifth must still hold the recording's own sample.
    EXPECT_EQ(trackSamples(back, 2, 1, 5),
              (std::vector<int16_t> {151, -151, 32767, -32768, samples.at(5, 2)}));
    EXPECT_EQ(trackSamples(back, 1, 1, 1000), trackSamples(samples, 1, 1, 1000));
}

struct Refusal
{
    const char *name;
    const char *sound; // made by `make` in the scratch folder
    int track;
    const char *reason;
    void (*make)(const std::string &path);
    bool protect = false;
    int64_t atFrame = 1;
};

constexpr int64_t DayFrames = int64_t {24} * 3600 * 44100;

// A valid sound of 1000 frames, refused only for its place: on track 4 of 4 its second channel has
// no track to go to.
void stereo(const std::string &path)
{
    ASSERT_EQ(writeSound(path, 2, 44100, std::vector<int16_t>(2000, 5)), "");
}

// A valid sound that would fit, so the protection is the one ground for refusing it.
void mono(const std::string &path)
{
    ASSERT_EQ(writeSound(path, 1, 44100, std::vector<int16_t>(1000, 5)), "");
}

// A WAV file whose header promises more sound than the file holds.
void truncated(const std::string &path)
{
    stereo(path);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1000);
}

// A FLAC file cut short: its stream header still counts every frame.
void cutFlac(const std::string &path)
{
    // Noise hardly compresses, so half of the file still holds many frames and the damage shows up
    // only during decoding.
    ASSERT_EQ(writeSound(path, 1, 44100, runtest::randomSamples(1, 50000, 5).data), "");
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

// Two frames a second: at 44100 Hz its 20 KB would be 80 minutes of sound.
void twoHertz(const std::string &path)
{
    ASSERT_EQ(writeSound(path, 1, 2, runtest::randomSamples(1, 10000, 3).data), "");
}

// A short FLAC file whose stream header counts a frame more than a day.
void flacOfADay(const std::string &path)
{
    mono(path);
    std::vector<uint8_t> bytes = readAll(path);
    // The 36-bit count of frames ends the big-endian word at byte 18 of the stream header.
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
        word = word << 8 | bytes[size_t(18 + i)];
    }
    word = (word & ~((uint64_t {1} << 36) - 1)) | uint64_t(DayFrames + 1);
    for (int i = 7; i >= 0; --i, word >>= 8) {
        bytes[size_t(18 + i)] = uint8_t(word);
    }
    writeAll(path, bytes);
}

// A fixed byte pattern that does not begin with the RIFF mark of a WAV file, although its name
// ends in .wav.
void garbage(const std::string &path)
{
    std::vector<uint8_t> bytes(5000);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = uint8_t(i * 7 + 3);
    }
    writeAll(path, bytes);
}

void empty(const std::string &path)
{
    writeAll(path, {});
}

void folder(const std::string &path)
{
    std::filesystem::create_directory(path);
}

// Leaves the path without a file, for the missing-file row.
void nothing(const std::string &) { }

// Files may not grow past 64 MiB while it lasts, so that an import that should have been refused
// fails on the limit instead of writing a day of silence onto the disk.
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {rlim_t {64} << 20, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_before {};
    void (*m_signal)(int) = nullptr;
};

class ImportRefused : public SoundImport, public testing::WithParamInterface<Refusal>
{
};

TEST_P(ImportRefused, SaysWhyAndWritesNothing)
{
    const Refusal &c = GetParam();
    makeRecording(4, 5000);
    engine.setProtectTab(c.protect);
    const std::vector<uint8_t> before = readAll(recording);
    const std::string sound = scratch.file(c.sound);
    c.make(sound);

    const FileSizeLimit limit;
    EXPECT_FALSE(import(sound, c.track, c.atFrame));

    ASSERT_EQ(host.messages.size(), 1u);
    const std::string &message = host.messages[0];
    EXPECT_NE(message.find(c.protect ? recording : sound), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_TRUE(readAll(recording) == before);
    EXPECT_TRUE(engine.Stopped());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportRefused,
    testing::Values(Refusal {"Truncated", "short.wav", 1, "truncated", truncated},
                    Refusal {"LyingAboutItsLength", "cut.flac", 1,
                             "failed: Error : flac decoder lost sync. Nothing", cutFlac},
                    Refusal {"WrongHeader", "noise.wav", 1, "ormat", garbage},
                    Refusal {"ZeroLength", "empty.flac", 1, "it is empty", empty},
                    Refusal {"AFolder", "folder.wav", 1, "it is a folder", folder},
                    Refusal {"Missing", "gone.wav", 1, "No such file", nothing},
                    Refusal {"StereoOnTheLastTrack", "pair.wav", 4, "is the last track", stereo},
                    Refusal {"Protected", "one.wav", 1, "protected", mono, true},
                    Refusal {"ARateFarBelowAnyRecordings", "slow.wav", 1, "below 4000 Hz",
                             twoHertz},
                    Refusal {"LongerThanADay", "day.flac", 1, "longer than 24 hours", flacOfADay},
                    Refusal {"EndingPastADay", "one.wav", 1, "longer than 24 hours", mono, false,
                             DayFrames - 500},
                    Refusal {"StartingFarPastTheEnd", "one.wav", 1, "longer than 24 hours", mono,
                             false, int64_t {100000} * 44100 + 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Telephone sound, below every rate a recording has, is still brought to the recording's rate.
TEST_F(SoundImport, ASoundAt8000HzIsConverted)
{
    makeRecording(1, 100);
    const std::string sound = scratch.file("phone.wav");
    ASSERT_EQ(writeSound(sound, 1, 8000, sine({400}, 8000, 8000, 10000)), "");

    ASSERT_TRUE(import(sound, 1)) << host.messages.front();

    EXPECT_NEAR(double(recordingSamples(recording, 1).data.size()), 44100, 2);
}

int64_t allocatedBytes(const std::string &path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 ? int64_t {info.st_blocks} * 512 : -1;
}

int64_t allocatedBytesUnder(const std::string &folder)
{
    int64_t bytes = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        bytes += allocatedBytes(entry.path().string());
    }
    return bytes;
}

// An import far past the end: the frames in between are a hole, not silence written out, and
// the undo step cuts the file back without keeping that hole in the journal either, so that
// neither side costs the disk what a day of silence would.
TEST_F(SoundImport, FarPastTheEndLeavesAHoleAndUndoGivesTheFileBack)
{
    const std::string probe = scratch.file("probe");
    writeAll(probe, {});
    std::filesystem::resize_file(probe, 16 << 20);
    if (allocatedBytes(probe) >= 1 << 20) {
        GTEST_SKIP() << "this file system keeps no holes";
    }
    makeRecording(4, 1000);
    engine.setUndoBudget(int64_t {1} << 30);
    const std::vector<uint8_t> before = readAll(recording);
    const std::string sound = scratch.file("late.wav");
    const runtest::Samples late = runtest::randomSamples(1, 5000, 9);
    ASSERT_EQ(writeSound(sound, 1, 44100, late.data), "");
    const int64_t at = 2000000; // 16 MB of silence past the end for four tracks

    ASSERT_TRUE(import(sound, 3, at)) << host.messages.front();

    const std::vector<uint8_t> after = readAll(recording);
    const runtest::Samples back = recordingSamples(recording, 4);
    ASSERT_EQ(back.data.size(), size_t(at - 1 + 5000) * 4);
    EXPECT_EQ(trackSamples(back, 1, 1, 1000), trackSamples(samples, 1, 1, 1000));
    EXPECT_EQ(trackSamples(back, 3, at, 5000), late.data);
    EXPECT_TRUE(std::all_of(back.data.begin() + 1000 * 4, back.data.begin() + (at - 1) * 4,
                            [](int16_t s) { return s == 0; }));
    EXPECT_LT(allocatedBytes(recording), 1 << 20);

    std::string error;
    ASSERT_TRUE(UndoJournal(recording).undo(error)) << error;
    EXPECT_TRUE(readAll(recording) == before);
    EXPECT_LT(allocatedBytesUnder(recording + ".undo"), 1 << 20);
    ASSERT_TRUE(UndoJournal(recording).redo(error)) << error;
    EXPECT_TRUE(readAll(recording) == after);
    EXPECT_LT(allocatedBytes(recording), 1 << 20);
}

// Runs in a child whose files may not grow past a limit, as on a full disk: an import that would
// lengthen the recording fails, says so, and leaves the recording at its old length.
[[noreturn]] void importUnderALimit(const std::string &recording, const std::string &sound,
                                    rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    RunHost host;
    OvWaveMultitrack engine(host);
    engine.setRecordingFileName(recording);
    engine.LoadWaveFileHeader();
    const bool imported = ImportSound(engine, {sound, 2, 1, false});
    const bool told = host.messages.size() == 1
        && host.messages[0].find("Cannot write the import into " + recording) == 0;
    exitDeathTestChild(!imported && told ? 0 : 1, recording);
}

TEST_F(SoundImport, AFullDiskKeepsTheOtherTracksAndTheOldLength)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    makeRecording(3, 10000);
    const std::vector<uint8_t> before = readAll(recording);
    const std::string sound = scratch.file("long.wav");
    ASSERT_EQ(writeSound(sound, 1, 44100, std::vector<int16_t>(100000, 1234)), "");

    // The recording has 63000 bytes and may grow to 267800, while 100000 frames of three tracks
    // need 603000, so the import can start lengthening the file and then fails partway.
    EXPECT_EXIT(importUnderALimit(recording, sound, before.size() + 200 * 1024),
                testing::ExitedWithCode(0), "");

    const Samples back = recordingSamples(recording, 3);
    ASSERT_EQ(readAll(recording).size(), before.size());
    // Only tracks 1 and 3 are compared, since track 2 was the target of the failed import.
    EXPECT_EQ(trackSamples(back, 1, 1, 10000), trackSamples(samples, 1, 1, 10000));
    EXPECT_EQ(trackSamples(back, 3, 1, 10000), trackSamples(samples, 3, 1, 10000));
}

// A sample of the long sound below: its frame and channel, in a pattern no two neighbours share.
int16_t longSample(int64_t frame, int channel)
{
    return static_cast<int16_t>((frame * 7 + channel * 3001) % 65536 - 32768);
}

// In a child of its own: the long sound imported into a new two-track recording, and how much
// memory that took beyond what the child held when it began.
[[noreturn]] void importAndMeasure(const std::string &recording, const std::string &sound)
{
    long size = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    const long before = resident * (::sysconf(_SC_PAGESIZE) / 1024);
    RunHost host;
    OvWaveMultitrack engine(host);
    engine.setRecordingFileName(recording);
    engine.LoadWaveFileHeader();
    const bool imported = ImportSound(engine, {sound, 1, 1, false});
    rusage used {};
    ::getrusage(RUSAGE_SELF, &used);
    const long grownMiB = (used.ru_maxrss - before) / 1024;
    std::_Exit(!imported ? 255 : static_cast<int>(std::min(grownMiB, 254L)));
}

// Twenty-four million stereo frames (96 MB of samples, nine minutes at 44100 Hz) go into a
// recording in a few megabytes of memory, and every sample lands where it belongs.
TEST_F(SoundImport, ALongSoundIsImportedInBoundedMemoryAndWhole)
{
    constexpr int64_t frames = 24'000'000;
    constexpr int64_t step = 1 << 16;
    runtest::writeRecording(recording, 44100, Samples {2, {}}, &engine);
    const std::string sound = scratch.file("long.wav");
    {
        std::string error;
        auto writer = SoundFileWriter::create(sound, SoundFileType::Wav, 2, 44100, {}, error);
        ASSERT_TRUE(writer) << error;
        std::vector<int16_t> piece(2 * step);
        for (int64_t f = 0; f < frames; f += step) {
            for (int64_t i = 0; i < step; ++i) {
                piece[size_t(2 * i)] = longSample(f + i, 0);
                piece[size_t(2 * i + 1)] = longSample(f + i, 1);
            }
            ASSERT_TRUE(writer->writeFrames(piece.data(), size_t(std::min(step, frames - f))));
        }
        ASSERT_TRUE(writer->commit(error)) << error;
    }

    const pid_t child = ::fork();
    if (child == 0) {
        importAndMeasure(recording, sound);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 255) << "the import failed";
    EXPECT_LE(WEXITSTATUS(status), 64) << "MiB of memory for the import";

    std::filesystem::remove(sound);
    std::ifstream in(recording, std::ios::binary);
    in.seekg(engine.WaveFileHeaderLength());
    std::vector<int16_t> piece(2 * step);
    for (int64_t f = 0; f < frames; f += step) {
        const int64_t n = std::min(step, frames - f);
        ASSERT_TRUE(in.read(reinterpret_cast<char *>(piece.data()), std::streamsize(4 * n)));
        for (int64_t i = 0; i < n; ++i) {
            ASSERT_EQ(piece[size_t(2 * i)], longSample(f + i, 0)) << "frame " << f + i;
            ASSERT_EQ(piece[size_t(2 * i + 1)], longSample(f + i, 1)) << "frame " << f + i;
        }
    }
    EXPECT_FALSE(in.read(reinterpret_cast<char *>(piece.data()), 1)) << "nothing after the sound";
}

} // namespace
