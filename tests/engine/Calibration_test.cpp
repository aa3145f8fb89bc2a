// The measurement behind a calibration: the test signal, the correlation, and the peak that says
// where the signal came back, or that it did not.

#include "engine/align/Calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Each sample is drawn from -amplitude to amplitude, both ends included, so an amplitude of 0
// gives plain silence. The fixed seed repeats the same samples on each run, and different seeds
// keep two signals unrelated.
std::vector<int16_t> noise(size_t length, int amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> sample(-amplitude, amplitude);
    std::vector<int16_t> result(length);
    for (int16_t &s : result) {
        s = static_cast<int16_t>(sample(random));
    }
    return result;
}

} // namespace

// A register that is not maximal repeats itself early: its sequence is then unbalanced and its
// circular correlation has more than one spike.
TEST(MaximumLengthSequence, IsBalancedForEveryOrderAndCorrelatesAsOneSpike)
{
    for (int order = 2; order <= 20; ++order) {
        const std::vector<int16_t> mls = maximumLengthSequence(order, 1);
        ASSERT_EQ(mls.size(), (size_t(1) << order) - 1) << "order " << order;
        const long sum = std::accumulate(mls.begin(), mls.end(), 0L);
        // An odd length cannot split evenly: order 3 gives 7 samples, four of +1 and three of -1,
        // which sum to 1.
        ASSERT_EQ(sum, 1) << "order " << order;
        // The check below costs n * n products: about 4 million for the 2047 samples of order 11,
        // but about 10^12 for order 20.
        if (order > 11) {
            continue;
        }
        const size_t n = mls.size();
        for (size_t shift = 0; shift < n; ++shift) {
            long correlation = 0;
            for (size_t i = 0; i < n; ++i) {
                // The modulo wraps the shifted copy around to its start, which makes the
                // correlation circular; the flat -1 away from shift 0 holds only for a whole
                // period.
                correlation += mls[i] * mls[(i + shift) % n];
            }
            ASSERT_EQ(correlation, shift == 0 ? long(n) : -1)
                << "order " << order << ", shift " << shift;
        }
    }
    // Orders outside 2 to 20 give an empty sequence.
    EXPECT_TRUE(maximumLengthSequence(1, 1).empty());
    EXPECT_TRUE(maximumLengthSequence(21, 1).empty());
    const std::vector<int16_t> loud = maximumLengthSequence(5, 8192);
    EXPECT_TRUE(std::ranges::all_of(loud, [](int16_t s) { return s == 8192 || s == -8192; }));
}

TEST(CrossCorrelation, MatchesTheSumAtEveryLag)
{
    struct Case
    {
        size_t reference, recorded;
    };
    // The sizes cover a single sample, a reference shorter than, equal to and longer than the
    // recording, and lengths next to powers of two.
    for (const Case c : {Case {1, 1}, Case {5, 37}, Case {100, 1000}, Case {64, 64}, Case {300, 50},
                         Case {1023, 4097}}) {
        const std::vector<int16_t> reference = noise(c.reference, 32767, 1);
        const std::vector<int16_t> recorded = noise(c.recorded, 32767, 2);
        const std::vector<double> fast = crossCorrelation(reference, recorded);
        ASSERT_EQ(fast.size(), recorded.size());
        for (size_t k = 0; k < recorded.size(); ++k) {
            double direct = 0;
            // Where the reference hangs over the recording's end, the missing samples count as
            // zero: with 300 and 50 samples, lag 49 keeps a single product.
            for (size_t i = 0; i < reference.size() && k + i < recorded.size(); ++i) {
                direct += double(reference[i]) * recorded[k + i];
            }
            // The direct sum is a whole number that a double holds exactly, at most about 1.1e12
            // here, so an error under 0.5 still rounds to the right value.
            ASSERT_NEAR(fast[k], direct, 0.5)
                << "reference " << c.reference << ", recorded " << c.recorded << ", lag " << k;
        }
    }
}

// What a loopback may do to the signal on its way: weaken it, invert it, add noise, shorten it
// at the end of the recording. The lag is found to the frame all the same.
TEST(CorrelationPeak, FindsTheSignalWhateverTheLoopbackDidToIt)
{
    struct Case
    {
        const char *what;
        int64_t lag;
        double gain;
        int noiseAmplitude;
        size_t tail; // frames of silence after the signal
    };
    const std::vector<int16_t> signal = maximumLengthSequence(12, 8192);
    for (const Case c :
         {Case {"exact copy", 0, 1.0, 0, 1000}, Case {"late and quiet", 12345, 0.01, 0, 1000},
          Case {"inverted", 777, -0.5, 0, 1000},
          Case {"under noise at half its level", 4410, 1.0, 4096, 1000},
          Case {"a tenth cut off by the recording's end", 999, 1.0, 0, 0}}) {
        // A tail of 0 also selects the cut: 409 of the 4095 signal samples are dropped, and the
        // recording ends with the 3686th, at 4685 frames.
        const size_t cut = c.tail == 0 ? signal.size() / 10 : 0;
        std::vector<int16_t> recorded
            = noise(size_t(c.lag) + signal.size() - cut + c.tail, c.noiseAmplitude, 3);
        for (size_t i = 0; i + cut < signal.size(); ++i) {
            // The signal is added onto the noise, and the loudest sum, 8192 + 4096 = 12288, fits
            // 16 bits. At a gain of 0.01 the samples round to 82 or -82.
            const double value = recorded[size_t(c.lag) + i] + c.gain * signal[i];
            recorded[size_t(c.lag) + i] = static_cast<int16_t>(std::lround(value));
        }
        const auto peak = correlationPeak(signal, recorded);
        ASSERT_TRUE(peak.has_value()) << c.what;
        EXPECT_EQ(peak->lag, c.lag) << c.what;
        EXPECT_GE(peak->coefficient, minCorrelationCoefficient) << c.what;
        // The small excess over 1 leaves room for floating-point rounding on an exact copy.
        EXPECT_LE(peak->coefficient, 1.0 + 1e-9) << c.what;
    }
}

TEST(CorrelationPeak, FindsNothingWhereTheInputDidNotHearTheOutput)
{
    const std::vector<int16_t> signal = maximumLengthSequence(12, 8192);
    struct Case
    {
        const char *what;
        std::vector<int16_t> recorded;
    };
    std::vector<int16_t> hum(20000);
    for (size_t i = 0; i < hum.size(); ++i) {
        // A 50 Hz sine at 44100 frames per second repeats every 882 frames, so the recording holds
        // about 22 periods.
        hum[i]
            = static_cast<int16_t>(std::lround(3000 * std::sin(i * 2 * 3.14159265 * 50 / 44100)));
    }
    // The noise is as loud as the signal itself, so level alone must not pass for a match.
    for (const Case &c :
         {Case {"silence", std::vector<int16_t>(20000, 0)}, Case {"noise", noise(20000, 8192, 4)},
          Case {"mains hum", hum}, Case {"nothing recorded", {}}}) {
        EXPECT_FALSE(correlationPeak(signal, c.recorded).has_value()) << c.what;
    }
}
