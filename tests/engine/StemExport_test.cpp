// Tracks exported to files of their own: which, named how, holding what, and a failed export
// leaving nothing behind.

#include "SoundFileSupport.h"
#include "engine/runs/StemExportRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/resource.h>

namespace {

using runtest::RunHost;
using runtest::Samples;
using namespace soundtest;

class StemExport : public testing::Test
{
protected:
    // Tracks 2 and 4 of five play; the export goes to its own folder.
    void makeRecording(int64_t frames)
    {
        samples = runtest::randomSamples(5, frames, 3);
        runtest::writeRecording(recording, 22050, samples, &engine);
        for (int t = 1; t <= 5; ++t) {
            engine.setTrackPlaybackSetting(t, t == 2 || t == 4 ? -1 : 0);
        }
        engine.setTitle("Night take");
        engine.setAuthor("Mira Odell");
        std::filesystem::create_directory(folder);
    }

    bool exportTracks(SoundFileType type, int onlyTrack = 0)
    {
        engine.runState().goAhead(RunKind::StemExport);
        return ExportTracks(engine, folder, type, onlyTrack, written);
    }

    std::set<std::string> folderNames() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    ScratchFolder scratch;
    const std::string recording = scratch.file("song.ovw");
    const std::string folder = scratch.file("stems");
    RunHost host;
    OvWaveMultitrack engine {host};
    Samples samples;
    std::vector<std::string> written;
};

TEST_F(StemExport, EachTrackSetToPlayGetsItsOwnFile)
{
    makeRecording(100001);

    ASSERT_TRUE(exportTracks(SoundFileType::Flac));

    EXPECT_EQ(host.messages, std::vector<std::string>());
    EXPECT_FALSE(engine.Interrupted());
    EXPECT_EQ(folderNames(), (std::set<std::string> {"song-track2.flac", "song-track4.flac"}));
    EXPECT_EQ(
        written,
        (std::vector<std::string> {folder + "/song-track2.flac", folder + "/song-track4.flac"}));
    for (int t : {2, 4}) {
        const std::string path = folder + "/song-track" + std::to_string(t) + ".flac";
        EXPECT_EQ(readSound(path), trackSamples(samples, t, 1, samples.frames())) << t;
        SF_INFO info {};
        SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
        ASSERT_TRUE(file);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 22050);
        EXPECT_STREQ(sf_get_string(file.get(), SF_STR_TITLE), "Night take");
        EXPECT_STREQ(sf_get_string(file.get(), SF_STR_ARTIST), "Mira Odell");
    }
}

TEST_F(StemExport, OneTrackGoesWhateverItsSettingAndKeepsTheSpanOfAMixdown)
{
    makeRecording(100000);
    engine.setPositioningOn(true);
    engine.ChangePosition(20001, 100000);
    engine.ChangePositionStop(50000, 100000);

    ASSERT_TRUE(exportTracks(SoundFileType::Wav, 3));

    EXPECT_EQ(folderNames(), std::set<std::string> {"song-track3.wav"});
    // Up to the frame before the stop, though the pass that holds it runs on.
    EXPECT_EQ(readSound(folder + "/song-track3.wav"), trackSamples(samples, 3, 20001, 29999));
}

TEST_F(StemExport, NoTrackToPlayIsSaidAndWritesNothing)
{
    makeRecording(1000);
    for (int t = 1; t <= 5; ++t) {
        engine.setTrackPlaybackSetting(t, 0);
    }

    EXPECT_FALSE(exportTracks(SoundFileType::Wav));

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("nothing to export"), std::string::npos);
    EXPECT_TRUE(folderNames().empty());
}

// The same recording exported by one encoding thread and by three, for every type this
// libsndfile writes: five tracks (two for one worker, since three workers share them) in several
// passes, and the files of the two alike byte for byte. An Ogg stream's serial number is drawn
// at random for every file, so those are held to the same sound instead.
TEST_F(StemExport, FilesEncodedSideBySideEqualThoseEncodedOneAfterAnother)
{
    makeRecording(3 * 40000 + 123);
    for (int t = 1; t <= 5; ++t) {
        engine.setTrackPlaybackSetting(t, -1);
    }
    for (const SoundFileTypeSupport &support : soundFileTypeSupport()) {
        if (!support.writes) {
            continue;
        }
        const bool ogg
            = support.type == SoundFileType::OggVorbis || support.type == SoundFileType::Opus;
        std::vector<std::vector<uint8_t>> files[2];
        std::vector<std::vector<int16_t>> sounds[2];
        for (int run : {0, 1}) {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
            engine.runState().goAhead(RunKind::StemExport);
            ASSERT_TRUE(ExportTracks(engine, folder, support.type, 0, written, run == 0 ? 1 : 3))
                << support.name << (host.messages.empty() ? "" : ": " + host.messages.back());
            ASSERT_EQ(written.size(), 5u) << support.name;
            for (const std::string &path : written) {
                files[run].push_back(readAll(path));
                sounds[run].push_back(ogg ? readSound(path) : std::vector<int16_t>());
            }
        }
        for (size_t f = 0; f < files[0].size(); ++f) {
            EXPECT_FALSE(files[0][f].empty()) << support.name << " track " << f + 1;
            if (ogg) {
                EXPECT_FALSE(sounds[0][f].empty()) << support.name << " track " << f + 1;
                EXPECT_TRUE(sounds[0][f] == sounds[1][f]) << support.name << " track " << f + 1;
            } else {
                EXPECT_TRUE(files[0][f] == files[1][f]) << support.name << " track " << f + 1;
            }
        }
    }
}

// Runs in a child whose files may not grow past 256 KiB, as on a full disk.
[[noreturn]] void exportUnderALimit(const std::string &recording, const std::string &folder)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit {256 * 1024, 256 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    RunHost host;
    OvWaveMultitrack engine(host);
    engine.setRecordingFileName(recording);
    engine.LoadWaveFileHeader();
    engine.runState().goAhead(RunKind::StemExport);
    std::vector<std::string> written;
    const bool exported = ExportTracks(engine, folder, SoundFileType::Wav, 0, written);
    const bool told = host.messages.size() == 1 && host.messages[0].find("Cannot export track") == 0
        && host.messages[0].find(folder) != std::string::npos;
    exitDeathTestChild(!exported && told && written.empty() ? 0 : 1, recording);
}

// Track 2's file fits under the limit, track 4's does not: neither is left, and the older file
// of track 2's name is as it was.
TEST_F(StemExport, AFullDiskLeavesNoPartialFiles)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    makeRecording(200000);
    ASSERT_TRUE(engine.UpdateWaveFileHeader());
    writeAll(folder + "/song-track2.wav", {1, 2, 3});

    EXPECT_EXIT(exportUnderALimit(recording, folder), testing::ExitedWithCode(0), "");

    EXPECT_EQ(folderNames(), std::set<std::string> {"song-track2.wav"});
    EXPECT_EQ(readAll(folder + "/song-track2.wav"), (std::vector<uint8_t> {1, 2, 3}));
}

} // namespace
