// A recording file that is deleted, emptied or replaced while a record or overdub run writes to
// it: the run must not end as if the take were safe in the file of that name.

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using namespace recordtest;

enum class Run { Record, Overdub };

struct LostCase
{
    const char *name;
    Run run;
    // Done to the recording in the middle of the run; `other` is a file of the same folder.
    std::function<void(const std::string &path, const std::string &other)> change;
    const char *what; // the message, after "The recording file <path>"
};

void PrintTo(const LostCase &c, std::ostream *os)
{
    *os << c.name;
}

void deleteIt(const std::string &path, const std::string &)
{
    ASSERT_EQ(::unlink(path.c_str()), 0);
}

void emptyIt(const std::string &path, const std::string &)
{
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
}

void replaceIt(const std::string &path, const std::string &other)
{
    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
}

const char *const deleted = " was deleted or moved while it was being recorded; what was recorded "
                            "is not in a file of that name.";
const char *const emptied = " was emptied or overwritten while it was being recorded; it no "
                            "longer holds this recording.";
const char *const replaced = " was replaced by another file while it was being recorded; what was "
                             "recorded is not in it.";

class RecordingLost : public testing::TestWithParam<LostCase>
{
protected:
    ScratchFolder folder;
    std::string path = folder.file("take.ovw");
    std::string other = folder.file("other.bin");
    runtest::VirtualCard card {{{"TAMRIX_VIRTUAL_LATENCY", "300"}}, VirtualDriver::Pacing::Manual};
    HandDrivenHost host {*card.card};
    OvWaveMultitrack engine {host, card.card.get()};
};

TEST_P(RecordingLost, IsReportedNamingTheFile)
{
    const LostCase &c = GetParam();
    runtest::writeRecording(path, Rate, runtest::randomSamples(Tracks, 6 * FramesPerBlock),
                            &engine);
    const std::vector<uint8_t> otherBytes(5000, 0x5a);
    writeAll(other, otherBytes);
    for (int t = 1; t <= Tracks; ++t) {
        engine.setTrackPlaybackSetting(t, -1);
    }
    configure(engine, {3, 6});
    bool changed = false;
    host.onYield = [&] {
        // The first block is written by then; a fader moved now asks for a header rewrite.
        if (!changed && host.advanced > 5 * FramesPerBuffer / 2) {
            changed = true;
            c.change(path, other);
            engine.setTrackPlaybackVolume(2, 77);
            engine.UpdateWaveFileHeader();
        }
        if (host.advanced > 5 * FramesPerBuffer) {
            engine.runState().userStop();
        }
    };
    engine.runState().goAhead(RunKind::Overdub);

    const bool result = c.run == Run::Record ? engine.RecordWave() : engine.EditWave();

    EXPECT_FALSE(result);
    EXPECT_TRUE(engine.Interrupted());
    EXPECT_TRUE(engine.Stopped());
    EXPECT_EQ(host.messages, std::vector<std::string> {"The recording file " + path + c.what});
    // Nothing of the run, not even the header rewrite, went into what now has the name.
    if (c.what == replaced) {
        EXPECT_EQ(readAll(path), otherBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingLost,
    testing::Values(LostCase {"DeletedDuringARecording", Run::Record, deleteIt, deleted},
                    LostCase {"EmptiedDuringARecording", Run::Record, emptyIt, emptied},
                    LostCase {"ReplacedDuringARecording", Run::Record, replaceIt, replaced},
                    LostCase {"DeletedDuringAnOverdub", Run::Overdub, deleteIt, deleted},
                    LostCase {"EmptiedDuringAnOverdub", Run::Overdub, emptyIt, emptied},
                    LostCase {"ReplacedDuringAnOverdub", Run::Overdub, replaceIt, replaced}),
    [](const testing::TestParamInfo<LostCase> &info) { return info.param.name; });

} // namespace
