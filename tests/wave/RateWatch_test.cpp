// A device that runs at another rate than its stream was opened at is found from how its
// periods come, within about a second; one that runs at its rate is never taken for another,
// however its callbacks waver, fill its buffers at the start or catch up after running late.

#include "wave/RateWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

struct Device
{
    const char *name;
    uint32_t opened; // the stream's rate
    uint32_t runs; // the device's
    size_t period; // frames
    double jitter; // seconds a callback runs late, at most
    int bursts; // periods handed over at once at the start
    double stallAt; // seconds into the run when the callbacks stop for 0.2 s; 0: never
    uint32_t found; // what the watch should say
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
    uint32_t found = 0;
    double foundAt = 0;
    uint64_t frames = 0;
    for (int n = 0; frames < 12ull * d.runs; ++n) {
        // When the device's clock has the period's frames due, give or take how late the
        // callback runs; the first ones come at once, filling the buffers.
        double due = n < d.bursts ? 0 : static_cast<double>(frames) / d.runs;
        if (d.stallAt > 0 && due >= d.stallAt && due < d.stallAt + 0.2)
            due = d.stallAt + 0.2;
        const double seconds = 100 + due + late(random);
        if (const uint32_t rate = watch.period(d.period, seconds); rate != 0) {
            EXPECT_EQ(found, 0u) << "found twice";
            found = rate;
            foundAt = due;
        }
        frames += d.period;
    }
    EXPECT_EQ(found, d.found);
    if (d.found != 0) {
        EXPECT_LT(foundAt, 1.5) << "found late";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RateWatchTest,
    ::testing::Values(Device {"AtItsRate", 44100, 44100, 1024, 0.01, 0, 0, 0},
                      Device {"AtItsRateFillingFourPeriodsFirst", 48000, 48000, 256, 0.004, 4, 0, 0},
                      Device {"AtItsRateCatchingUpAfterAStall", 44100, 44100, 512, 0.005, 0, 1.0, 0},
                      Device {"WaveringByHalfAPeriod", 22050, 22050, 2048, 0.046, 2, 0, 0},
                      Device {"RunningLateByAFifthOfASecond", 44100, 44100, 1024, 0.2, 2, 0, 0},
                      Device {"At48000OpenedAt44100", 44100, 48000, 1024, 0.01, 2, 0, 48000},
                      Device {"At44100OpenedAt48000", 48000, 44100, 512, 0.005, 0, 0, 44100},
                      Device {"At48000OpenedAt32000", 32000, 48000, 1024, 0.02, 3, 0, 48000}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
