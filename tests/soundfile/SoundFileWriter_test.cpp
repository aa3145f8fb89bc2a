/*
 * Checks sound file writing end to end: which type a name selects, that samples and tags survive a
 * write and a read, and what is left on disk when a write is refused, abandoned or fails. Most
 * cases write a file in a temporary folder, read it back and list the folder, so a leftover file
 * shows as an extra name. The single-call helper serves the plain cases; those about refusal,
 * abandonment and a size limit drive the writer itself through create, writeFrames and commit.
 * Tags, encoding and stored rate are read through libsndfile directly.
 */
#include "SoundFileSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

TEST(SoundFileType, FollowsTheExtensionAndLeavesOtherNamesRaw)
{
    // Only the part after the last dot of the last path component counts, in any case, and it must
    // match whole: "take.wav.bak" ends in bak, the dot in "folder.wav/mix" belongs to the folder,
    // and "wav" has no dot.
    const std::vector<std::pair<std::string, std::optional<SoundFileType>>> cases = {
        {"song.wav", SoundFileType::Wav},
        {"SONG.WAV", SoundFileType::Wav},
        {"a/b.flac", SoundFileType::Flac},
        {"take.ogg", SoundFileType::OggVorbis},
        {"take.opus", SoundFileType::Opus},
        {"take.Mp3", SoundFileType::Mp3},
        {"mix.raw", std::nullopt},
        {"mix.pcm", std::nullopt},
        {"wav", std::nullopt},
        {"take.wav.bak", std::nullopt},
        {"folder.wav/mix", std::nullopt},
        {"take.wave", std::nullopt},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(soundFileTypeFor(name), type) << name;
}

TEST(SoundFileType, TheLibraryReadsAndWritesEveryTypeWeOffer)
{
    for (const auto &support : soundFileTypeSupport()) {
        EXPECT_TRUE(support.reads) << support.name;
        EXPECT_TRUE(support.writes) << support.name;
    }
}

std::string tag(const std::string &path, int which)
{
    SF_INFO info {};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    // The text belongs to the open file, so it is copied into the returned string before the
    // handle closes. A file that does not open and a missing tag both give an empty result.
    const char *text = file ? sf_get_string(file.get(), which) : nullptr;
    return text ? text : "";
}

int subtype(const std::string &path)
{
    SF_INFO info {};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    // The mask drops the container and byte order, leaving only how the samples are encoded.
    return info.format & SF_FORMAT_SUBMASK;
}

struct RoundTrip
{
    const char *name;
    int rateHz;
    bool wav24Bit;
    bool exact; // else within a level and spectrum tolerance
};

// Exact types carry full-scale noise, which any lost or changed sample shows; lossy ones a tone
// per channel, which must keep its level and stay the tone.
TEST(SoundFileRoundTrip, WritesWhatReadsBack)
{
    const std::vector<RoundTrip> cases = {
        {"a.wav", 44100, false, true},   {"b.wav", 96000, true, true},
        {"c.flac", 44100, false, true},  {"d.ogg", 44100, false, false},
        {"e.opus", 48000, false, false}, {"f.mp3", 44100, false, false},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.name);
        save(path, "an older file of that name");
        const size_t frames = size_t(c.rateHz) * 2;
        // Samples are interleaved, so two channels take frames * 2 values.
        const auto samples
            = c.exact ? noise(frames * 2) : sine({440, 1000}, c.rateHz, frames, 8000);
        SoundFileWriteOptions options {c.wav24Bit, {"Night take", "Mira Odell"}};
        ASSERT_EQ(writeSound(path, 2, c.rateHz, samples, options), "");
        EXPECT_EQ(dir.names(), std::vector<std::string> {c.name}) << "no temporary file is left";
        EXPECT_EQ(tag(path, SF_STR_TITLE), "Night take");
        EXPECT_EQ(tag(path, SF_STR_ARTIST), "Mira Odell");
        // Comparing samples below does not look at the file's encoding, so the 24-bit option is
        // checked here.
        if (c.wav24Bit) {
            EXPECT_EQ(subtype(path), SF_FORMAT_PCM_24);
        }
        const ReadResult back = readSound(path, c.rateHz);
        ASSERT_EQ(back.error, "");
        ASSERT_EQ(back.channels, 2);
        if (c.exact) {
            EXPECT_TRUE(back.samples == samples) << "the samples come back bit for bit";
            continue;
        }
        // An assertion, because the window below indexes up to three quarters of the frames: at
        // 44100 Hz, 79380 of the 88200 must be there and the window ends at 66150.
        ASSERT_GE(back.samples.size(), frames * 2 * 9 / 10);
        const size_t from = frames / 4, to = frames * 3 / 4; // clear of codec delay and padding
        for (int ch = 0; ch < 2; ++ch) {
            const auto x = channel(back.samples, 2, ch, from, to);
            // A sine of peak 8000 has an RMS of about 5657; half a decibel either way allows
            // roughly 5340 to 5992.
            EXPECT_NEAR(20 * std::log10(rms(x) / (8000 / std::sqrt(2.0))), 0.0, 0.5) << ch;
            // The channels carry different tones, so swapped or mixed channels fail here even at
            // the right level.
            EXPECT_GT(powerShareAt(x, ch == 0 ? 440 : 1000, c.rateHz), 0.99) << ch;
        }
    }
}

// Opus holds 48000 Hz at most and none of the recordings' rates: they are converted up, and a
// rate above what it holds is refused.
TEST(SoundFileWriter, OpusTakesTheNextRateUpOrRefuses)
{
    TempDir dir;
    const size_t frames = 44100 * 2;
    ASSERT_EQ(writeSound(dir.file("a.opus"), 1, 44100, sine({1000}, 44100, frames, 8000)), "");
    SF_INFO info {};
    SndfilePtr file(sf_open(dir.file("a.opus").c_str(), SFM_READ, &info));
    ASSERT_TRUE(file);
    // The stored rate is taken from the file itself, since readSound is asked for 44100 Hz.
    EXPECT_EQ(info.samplerate, 48000);
    const ReadResult back = readSound(dir.file("a.opus"), 44100);
    ASSERT_EQ(back.error, "");
    ASSERT_GE(back.samples.size(), frames * 9 / 10);
    const auto x = channel(back.samples, 1, 0, frames / 4, frames * 3 / 4);
    EXPECT_NEAR(20 * std::log10(rms(x) / (8000 / std::sqrt(2.0))), 0.0, 0.5);
    // Also shows that reading converts back: 48000 Hz samples taken as 44100 Hz would put the tone
    // near 919 Hz.
    EXPECT_GT(powerShareAt(x, 1000, 44100), 0.99);

    std::string error;
    EXPECT_FALSE(
        SoundFileWriter::create(dir.file("b.opus"), SoundFileType::Opus, 2, 96000, {}, error));
    EXPECT_NE(error.find("b.opus"), std::string::npos) << error;
    EXPECT_NE(error.find("96000 Hz"), std::string::npos) << error;
    // The refused create leaves neither a target nor a temporary file.
    EXPECT_EQ(dir.names(), std::vector<std::string> {"a.opus"});
}

TEST(SoundFileWriter, AnUnwritableFolderGivesAMessageAndNoFile)
{
    TempDir dir;
    save(dir.file("plain"), "a file, not a folder");
    // Two ways for the parent to fail: it does not exist, or it is a plain file.
    for (const std::string &path : {dir.file("missing/a.wav"), dir.file("plain/a.flac")}) {
        EXPECT_NE(writeSound(path, 1, 44100, noise(100)).find(path), std::string::npos) << path;
    }
    EXPECT_EQ(dir.names(), std::vector<std::string> {"plain"});
}

TEST(SoundFileWriter, AnAbandonedWriteLeavesTheOldTarget)
{
    TempDir dir;
    save(dir.file("a.wav"), "older");
    {
        std::string error;
        auto writer
            = SoundFileWriter::create(dir.file("a.wav"), SoundFileType::Wav, 1, 44100, {}, error);
        ASSERT_TRUE(writer) << error;
        const auto samples = noise(1000);
        // No commit follows. The writer is destroyed at the closing brace, before the folder is
        // checked.
        ASSERT_TRUE(writer->writeFrames(samples.data(), 1000));
    }
    EXPECT_EQ(contents(dir.file("a.wav")), "older");
    EXPECT_EQ(dir.names(), std::vector<std::string> {"a.wav"});
}

// In a child process whose files may grow to 64 KiB only, as on a full disk: the write fails,
// and the commit reports it. Exits 0 when it did.
[[noreturn]] void writeOverTheLimit(const std::string &path, SoundFileType type)
{
    std::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed process
    const rlimit limit {64 * 1024, 64 * 1024};
    // The limit holds for the whole process, and an unprivileged one cannot raise the hard limit
    // again, hence the child.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    auto writer = SoundFileWriter::create(path, type, 2, 44100, {}, error);
    if (!writer)
        std::_Exit(2);
    const auto samples = noise(44100 * 2);
    // Results are ignored because the commit must report the failure. Over ten seconds 64 KiB is
    // about 52 kbit/s, so an encoder averaging more than that reaches the limit.
    for (int second = 0; second < 10; ++second)
        writer->writeFrames(samples.data(), 44100);
    // The commit runs first and fills in the error that the two searches read; "File too large" is
    // the system's text for EFBIG.
    const bool failed = !writer->commit(error) && error.find(path) != std::string::npos
        && error.find("File too large") != std::string::npos;
    // The child ran the test again in a folder of its own ("threadsafe" style), which _Exit
    // would leave behind.
    std::error_code ignored;
    // Removes the whole parent folder, so the path must lie in a folder made for this test alone.
    std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ignored);
    std::_Exit(failed ? 0 : 1);
}

// Some encoders drop the result of their own writes; the system's reason is given all the same.
TEST(SoundFileWriterDeathTest, AFullDiskLeavesNoPartialFileAndTheOldTarget)
{
    // In this style the child starts the program afresh and runs the test up to the death
    // statement, rather than continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto &[name, type] : {
             std::pair {"a.wav", SoundFileType::Wav},
             std::pair {"b.flac", SoundFileType::Flac},
             std::pair {"c.ogg", SoundFileType::OggVorbis},
             std::pair {"d.opus", SoundFileType::Opus},
             std::pair {"e.mp3", SoundFileType::Mp3},
         }) {
        SCOPED_TRACE(name);
        TempDir dir;
        save(dir.file(name), "older");
        EXPECT_EXIT(writeOverTheLimit(dir.file(name), type), testing::ExitedWithCode(0), "");
        EXPECT_EQ(contents(dir.file(name)), "older");
        EXPECT_EQ(dir.names(), std::vector<std::string> {name});
    }
}

} // namespace
