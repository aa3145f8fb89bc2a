// Tracks bounced into tracks of the same recording: the mixdown's mix lands in the targets, the
// rest stays, and an undo, a stop or a failure gives the file back byte for byte.

#include "SoundFileSupport.h"
#include "engine/runs/BounceRun.h"
#include "engine/undo/UndoJournal.h"

#include <gtest/gtest.h>

namespace {

using runtest::MixSettings;
using runtest::RunHost;
using runtest::Samples;

// The number of frames a bounce handles in one pass. The lengths below are built from it, to end
// inside a pass or to have whole passes to take back.
constexpr int64_t framesPerPass = 40000;

// Track t is bit t - 1: tracks 1, 2 and 3 give 0b111, and track 8 gives the top bit of the byte.
// Tracks outside 1 to 8 have no bit here.
constexpr uint8_t tracksOf(std::initializer_list<int> tracks)
{
    uint8_t bits = 0;
    for (const int t : tracks) {
        bits |= uint8_t(1U << (t - 1));
    }
    return bits;
}

class Bounce : public testing::Test
{
protected:
    // Eight tracks at different volumes and pans; which play does not matter to a bounce.
    void makeRecording(int64_t frames, int tracks = 8)
    {
        // Some tests make the recording twice under one name; without this, the second turn could
        // find undo steps of the first.
        UndoJournal::discard(recording);
        // The seed is the length, so a given length and track count bring the same samples on each
        // run.
        samples = runtest::randomSamples(tracks, frames, unsigned(frames));
        runtest::writeRecording(recording, 22050, samples, &engine);
        for (int t = 1; t <= tracks; ++t) {
            // Even tracks are set to play (-1), odd ones not (0). Volumes run from 7 to 56 and
            // pans from 21 to -42 over eight tracks, so two tracks mixed up would change the mix.
            engine.setTrackPlaybackSetting(t, t % 2 == 0 ? -1 : 0);
            engine.setTrackPlaybackVolume(t, 7 * t);
            engine.setTrackPlaybackPan(t, 30 - 9 * t);
        }
        // The settings have to be in the file before the snapshot is taken, as the tests compare
        // the whole file with it, header included.
        ASSERT_TRUE(engine.UpdateWaveFileHeader());
        before = readAll(recording);
    }

    // Tells the run state to go ahead before each bounce, also on the second turn of a test whose
    // first turn ended in a stop.
    bool bounce(const TrackBounce &b)
    {
        engine.runState().goAhead(RunKind::Mixdown);
        return BounceTracks(engine, b);
    }

    // The mixdown of the sources in the channel mode of the targets, from frame 1 on.
    std::vector<int16_t> referenceMix(const TrackBounce &b) const
    {
        // Volumes and pans are taken from the engine, but mode and enables are replaced: a bounce
        // mixes its sources whether or not they are set to play. The mix is made from the samples
        // in memory, so it stays right after the bounce has written over a source in the file.
        MixSettings mix = MixSettings::of(engine);
        mix.mode = b.stereo() ? 2 : 1;
        for (size_t t = 0; t < mix.enables.size(); ++t) {
            mix.enables[t] = (b.sources >> t & 1) != 0 ? -1 : 0;
        }
        return runtest::referenceMix(samples, mix, 1, samples.frames());
    }

    std::vector<UndoStep> steps() const { return UndoJournal(recording).steps(); }

    ScratchFolder scratch;
    // Uses scratch, and engine below uses host, so the order of these members has to stay.
    const std::string recording = scratch.file("take.ovw");
    RunHost host;
    OvWaveMultitrack engine {host};
    Samples samples;
    std::vector<uint8_t> before;
};

// A secondTarget of 0 stands for a mono mix into firstTarget. With two targets the first gets the
// left sample of each pair and the second the right one.
struct BounceCase
{
    const char *name;
    uint8_t sources;
    int firstTarget;
    int secondTarget;
    bool clear;
};

class BounceResult : public Bounce, public testing::WithParamInterface<BounceCase>
{
};

TEST_P(BounceResult, EqualsTheMixdownAndUndoGivesTheFileBack)
{
    const BounceCase &c = GetParam();
    // Two full passes and a short one of 123 frames, so the joins between passes and the rest at
    // the end are compared too.
    makeRecording(2 * framesPerPass + 123);
    // Far more than the journal can need here: the 80123 frames of 16 bytes are about 1.3 million
    // bytes.
    engine.setUndoBudget(int64_t {1} << 30);
    const TrackBounce b {c.sources, c.firstTarget, c.secondTarget, c.clear};

    ASSERT_TRUE(bounce(b)) << testing::PrintToString(host.messages);

    EXPECT_FALSE(engine.Interrupted());
    EXPECT_TRUE(engine.Stopped());
    EXPECT_EQ(host.messages, std::vector<std::string>());
    const Samples after = soundtest::recordingSamples(recording, 8);
    ASSERT_EQ(after.frames(), samples.frames());
    const std::vector<int16_t> mix = referenceMix(b);
    const int channels = b.stereo() ? 2 : 1;
    int64_t wrong = 0;
    // The targets are looked at after the clearing, so a track that is both source and target
    // holds the mix and not silence. With sources 1, 2 and 3 mixed into 2, tracks 1 and 3 become
    // 0. In the stereo mix, frame 2 is found at indexes 2 and 3.
    for (int64_t f = 1; f <= samples.frames(); ++f) {
        for (int t = 1; t <= 8; ++t) {
            int16_t expected = samples.at(f, t);
            if (c.clear && (b.sources >> (t - 1) & 1) != 0) {
                expected = 0;
            }
            if (t == c.firstTarget) {
                expected = mix[size_t((f - 1) * channels)];
            } else if (t == c.secondTarget) {
                expected = mix[size_t((f - 1) * channels + 1)];
            }
            // Counts the differences instead of checking each sample, since a failure could
            // otherwise print over 600000 messages.
            wrong += after.at(f, t) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);

    const std::vector<UndoStep> kept = steps();
    // One step covers targets and cleared sources together, so a single undo takes the whole
    // bounce back.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, StepKind::Bounce);
    EXPECT_EQ(kept[0].tracks, b.changedTracks());
    std::string error;
    ASSERT_TRUE(UndoJournal(recording).undo(error)) << error;
    // Wrapped in EXPECT_TRUE so that a failure does not print the bytes of both files.
    EXPECT_TRUE(readAll(recording) == before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BounceResult,
    testing::Values(
        BounceCase {"MonoIntoAnotherTrack", tracksOf({1, 2, 3}), 7, 0, false},
        BounceCase {"StereoIntoOtherTracksClearingTheSources", tracksOf({1, 2, 3}), 7, 8, true},
        BounceCase {"MonoIntoASourceClearingTheOthers", tracksOf({1, 2, 3}), 2, 0, true},
        BounceCase {"StereoIntoTheTwoSources", tracksOf({4, 5}), 5, 4, false},
        BounceCase {"StereoWithOneTargetASource", tracksOf({1, 6, 8}), 8, 2, true},
        BounceCase {"OneTrackMonoIntoItself", tracksOf({3}), 3, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Bounce, WithoutAJournalTheMixLandsAllTheSame)
{
    makeRecording(5000, 3);
    // A budget of 0 keeps no undo step, yet the bounce must not be refused for it.
    engine.setUndoBudget(0);
    const TrackBounce b {tracksOf({1, 2}), 3, 0, true};

    ASSERT_TRUE(bounce(b));

    const Samples after = soundtest::recordingSamples(recording, 3);
    const std::vector<int16_t> mix = referenceMix(b);
    for (int64_t f = 1; f <= after.frames(); ++f) {
        ASSERT_EQ(after.at(f, 1), 0);
        ASSERT_EQ(after.at(f, 2), 0);
        ASSERT_EQ(after.at(f, 3), mix[size_t(f - 1)]) << f;
    }
    EXPECT_EQ(steps().size(), 0u);
}

// Stopped after its first pass, with or without a journal: the pass written goes back, and no
// step is left to undo.
TEST_F(Bounce, AStoppedBounceLeavesTheRecordingAsItWas)
{
    for (const int64_t budget : {int64_t {1} << 30, int64_t {0}}) {
        SCOPED_TRACE(budget);
        makeRecording(3 * framesPerPass);
        engine.setUndoBudget(budget);
        // Asks for the stop at the first yield, when a pass has been written.
        host.onYield = [&] { engine.runState().userStop(); };

        // A stop by the user is not a failure, so the result is true and no message appears;
        // Interrupted tells it from a finished bounce.
        EXPECT_TRUE(bounce({tracksOf({1, 2, 3}), 7, 8, true}));

        host.onYield = {};
        EXPECT_TRUE(engine.Interrupted());
        EXPECT_TRUE(engine.Stopped());
        EXPECT_EQ(host.messages, std::vector<std::string>());
        EXPECT_TRUE(readAll(recording) == before);
        EXPECT_EQ(steps().size(), 0u);
    }
}

// The third pass cannot be written (past the file-size limit, as on a full disk): the two
// written go back, with or without a journal, and the message says so.
TEST_F(Bounce, AFailedWriteLeavesTheRecordingAsItWas)
{
    for (const int64_t budget : {int64_t {1} << 30, int64_t {0}}) {
        SCOPED_TRACE(budget);
        host.messages.clear();
        makeRecording(3 * framesPerPass);
        engine.setUndoBudget(budget);
        bool failed = false;
        {
            // The limit is 3000 + 2 * 640000 + 100 = 1283100 bytes, so writing fails 100 bytes
            // into the third pass. The block ends before the checks, which lifts the limit again;
            // the recording itself is made before it is set, as it is longer than that.
            const FileSizeLimit limit(3000 + 2 * framesPerPass * 16 + 100);
            failed = !bounce({tracksOf({1, 2, 3}), 7, 8, true});
        }

        EXPECT_TRUE(failed);
        EXPECT_TRUE(engine.Interrupted());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].find("Cannot bounce tracks 1, 2 and 3 of " + recording
                                        + " into tracks 7 and 8: File too large. The recording "
                                          "is as it was."),
                  std::string::npos)
            << host.messages[0];
        EXPECT_TRUE(readAll(recording) == before);
        EXPECT_EQ(steps().size(), 0u);
    }
}

// In message, %R stands for the recording's path, which is not known until the test runs.
struct Refusal
{
    const char *name;
    TrackBounce bounce;
    bool protect;
    const char *message;
};

class BounceRefusal : public Bounce, public testing::WithParamInterface<Refusal>
{
};

TEST_P(BounceRefusal, SaysWhyAndChangesNothing)
{
    const Refusal &c = GetParam();
    makeRecording(1000, 4);
    engine.setUndoBudget(int64_t {1} << 30);
    // Set after the recording is made, so that the protection meets the bounce and not the
    // preparation.
    engine.setProtectTab(c.protect);

    EXPECT_FALSE(bounce(c.bounce));

    ASSERT_EQ(host.messages.size(), 1u);
    std::string expected = c.message;
    if (const size_t at = expected.find("%R"); at != std::string::npos) {
        expected.replace(at, 2, recording);
    }
    EXPECT_EQ(host.messages[0], expected);
    EXPECT_TRUE(readAll(recording) == before);
    EXPECT_EQ(steps().size(), 0u);
}

// The recording has 4 tracks: 0b0011 is tracks 1 and 2, while 0b10001 adds track 5, one past the
// end. Apart from the protected case, each has one thing wrong with it in the bounce itself, so
// the message can be tied to that.
INSTANTIATE_TEST_SUITE_P(
    Cases, BounceRefusal,
    testing::Values(
        Refusal {"Protected",
                 {0b0011, 4, 0, false},
                 true,
                 "Cannot bounce into %R: the recording is protected. Remove the protection first."},
        Refusal {
            "NoSource", {0, 4, 0, false}, false, "Cannot bounce: no track is chosen to be mixed."},
        Refusal {"SourcePastTheLastTrack",
                 {0b10001, 4, 0, false},
                 false,
                 "Cannot bounce in %R: it has 4 tracks."},
        Refusal {"TargetPastTheLastTrack",
                 {0b0011, 5, 0, false},
                 false,
                 "Cannot bounce in %R: it has 4 tracks."},
        Refusal {"TheSameTargetTwice",
                 {0b0011, 4, 4, false},
                 false,
                 "Cannot bounce a stereo mix into track 4 twice: choose two different tracks, or "
                 "one for a mono mix."}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
