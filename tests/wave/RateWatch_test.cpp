// A device that runs at another rate than its stream was opened at, from the start or from a
// moment on, is found from how its periods come, within two seconds; one that runs at its rate
// is never taken for another, however its callbacks waver, fill its buffers at the start, catch
// up after running late or leave periods out.

#include "wave/RateWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The device runs at `opened` until the first move, then at each move's rate from its moment on.
struct Move
{
    double at; // seconds of the device's clock
    uint32_t rate;
};

struct Device
{
    const char *name;
    uint32_t opened; // the stream's rate
    size_t period; // frames
    double jitter; // seconds a callback runs late, at most
    int bursts; // periods handed over at once at the start
    double stallAt; // seconds into the run when the callbacks stop for 0.2 s; 0: never
    std::vector<Move> moves;
    int skipEvery = 0; // every so many periods one is left out, as in an xrun, and told as a gap
};

void PrintTo(const Device &d, std::ostream *os)
{
    *os << d.name;
}

class RateWatchTest : public ::testing::TestWithParam<Device>
{
};

TEST_P(RateWatchTest, TheRateTheDeviceRunsAtIsFoundOnlyWhereItIsAnother)
{
    const Device d = GetParam();
    RateWatch watch(d.opened);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0, d.jitter);
    std::vector<Move> found;
    // The device's clock when the period's frames are due.
    double due = 0;
    uint32_t rate = d.opened;
    size_t next = 0;
    for (int n = 0; due < 12; ++n) {
        while (next < d.moves.size() && due >= d.moves[next].at)
            rate = d.moves[next++].rate;
        // Give or take how late the callback runs; the first ones come at once, filling the
        // buffers, and those due in a stall come when it ends.
        double handed = n < d.bursts ? 0 : due;
        if (d.stallAt > 0 && handed >= d.stallAt && handed < d.stallAt + 0.2)
            handed = d.stallAt + 0.2;
        const bool skipped = d.skipEvery > 0 && n % d.skipEvery == 0;
        const bool gap = d.skipEvery > 0 && n % d.skipEvery == 1;
        if (!skipped) {
            if (const uint32_t named = watch.period(d.period, 100 + handed + late(random), gap))
                found.push_back({due, named});
        }
        if (n >= d.bursts)
            due += static_cast<double>(d.period) / rate;
    }
    ASSERT_EQ(found.size(), d.moves.size()) << "found " << found.size() << " moves";
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].rate, d.moves[i].rate) << "move " << i;
        EXPECT_LT(found[i].at - d.moves[i].at, 2.0) << "move " << i << " found late";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RateWatchTest,
    ::testing::Values(
        Device {"AtItsRate", 44100, 1024, 0.01, 0, 0, {}},
        Device {"AtItsRateFillingFourPeriodsFirst", 48000, 256, 0.004, 4, 0, {}},
        Device {"AtItsRateCatchingUpAfterAStall", 44100, 512, 0.005, 0, 1.0, {}},
        Device {"WaveringByHalfAPeriod", 22050, 2048, 0.046, 2, 0, {}},
        Device {"RunningLateByAFifthOfASecond", 44100, 1024, 0.2, 2, 0, {}},
        Device {"LateAndStalledOnABusyMachine", 48000, 256, 0.08, 4, 2.0, {}},
        Device {"LeavingOutEveryTwelfthPeriod", 48000, 1024, 0.005, 2, 0, {}, 12},
        Device {"MovedTo48000LeavingOutEveryHundredthPeriod",
                44100,
                1024,
                0.005,
                2,
                0,
                {{1.0, 48000}},
                100},
        Device {"At48000OpenedAt44100", 44100, 1024, 0.01, 2, 0, {{0, 48000}}},
        Device {"At44100OpenedAt48000", 48000, 512, 0.005, 0, 0, {{0, 44100}}},
        Device {"At48000OpenedAt32000", 32000, 1024, 0.02, 3, 0, {{0, 48000}}},
        Device {"MovedTo48000OnceLinked", 44100, 1024, 0.01, 2, 0, {{1.3, 48000}}},
        Device {"MovedTo48000OnABusyMachine", 44100, 1024, 0.05, 2, 4.0, {{1.3, 48000}}},
        Device {"MovedTo48000AndBack", 44100, 512, 0.01, 0, 0, {{2.1, 48000}, {6.5, 44100}}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
