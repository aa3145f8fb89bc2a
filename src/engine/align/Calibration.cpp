/*
 * Finds a known signal again in a recording. A shift register makes the test signal, and
 * correlationPeak later looks for it by correlating signal and recording through the FFT, then
 * dividing each lag's value by the energies involved, so that loudness does not decide the result.
 * The functions keep no state between calls; the same samples that were played must be passed back
 * as the reference.
 */
#include "engine/align/Calibration.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

using Complex = std::complex<double>;

// Feedback taps of a maximal linear-feedback shift register for each order (bit order - 1 is the
// output); the polynomials are primitive, so the register runs through every non-zero state.
constexpr uint32_t taps[21]
    = {0,     0,     0x3,    0x6,    0xC,    0x14,   0x30,    0x60,    0xB8,    0x110,  0x240,
       0x500, 0xE08, 0x1C80, 0x3802, 0x6000, 0xD008, 0x12000, 0x20400, 0x72000, 0x90000};

// Works in place, and the size must be a power of two. Neither direction scales, so a forward and
// an inverse pass return the data multiplied by n; crossCorrelation divides that out.
void fft(std::vector<Complex> &data, bool inverse)
{
    const size_t n = data.size();
    // Puts the samples in bit-reversed order by counting j upwards from its top bit: for n = 8, i
    // = 1 pairs with j = 4 and i = 3 with j = 6. Swapping only when i < j keeps a pair from being
    // swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(data[i], data[j]);
        }
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = 2 * std::numbers::pi / double(length) * (inverse ? 1 : -1);
        const Complex step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            Complex w(1);
            for (size_t k = 0; k < length / 2; ++k) {
                const Complex even = data[start + k];
                const Complex odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

double energy(std::span<const int16_t> samples)
{
    double sum = 0;
    for (const int16_t s : samples) {
        sum += double(s) * s;
    }
    return sum;
}

} // namespace

std::vector<int16_t> maximumLengthSequence(int order, int16_t amplitude)
{
    if (order < 2 || order > 20) {
        return {};
    }
    const size_t length = (size_t(1) << order) - 1;
    std::vector<int16_t> sequence(length);
    // The seed must not be zero, since a zero state would stay zero. Order 3 runs through 1, 6, 3,
    // 7, 5, 4, 2 and gives + - + + + - -.
    uint32_t state = 1;
    for (size_t i = 0; i < length; ++i) {
        const uint32_t out = state & 1;
        sequence[i] = out ? amplitude : static_cast<int16_t>(-amplitude);
        state >>= 1;
        if (out) {
            state ^= taps[order];
        }
    }
    return sequence;
}

std::vector<double> crossCorrelation(std::span<const int16_t> reference,
                                     std::span<const int16_t> recorded)
{
    if (reference.empty() || recorded.empty()) {
        return std::vector<double>(recorded.size(), 0.0);
    }
    size_t n = 1;
    // The FFT correlates circularly, so the padding keeps negative lags away from the ones
    // returned. With 7 and 20 samples n is 32: lags -6 to -1 land at 26 to 31, past the last lag
    // kept, 19.
    while (n < reference.size() + recorded.size()) {
        n <<= 1;
    }
    std::vector<Complex> a(n), b(n);
    std::copy(recorded.begin(), recorded.end(), a.begin());
    std::copy(reference.begin(), reference.end(), b.begin());
    fft(a, false);
    fft(b, false);
    for (size_t i = 0; i < n; ++i) {
        // Conjugating the reference's spectrum gives correlation instead of convolution;
        // conjugating the recording's instead would reverse the sign of the lags.
        a[i] *= std::conj(b[i]);
    }
    fft(a, true);
    std::vector<double> correlation(recorded.size());
    for (size_t k = 0; k < recorded.size(); ++k) {
        correlation[k] = a[k].real() / double(n);
    }
    return correlation;
}

std::optional<CorrelationPeak> correlationPeak(std::span<const int16_t> reference,
                                               std::span<const int16_t> recorded,
                                               double minCoefficient)
{
    const double referenceEnergy = energy(reference);
    if (referenceEnergy <= 0 || recorded.empty()) {
        return std::nullopt;
    }
    const std::vector<double> correlation = crossCorrelation(reference, recorded);
    // Energy of the recording under the reference at each lag, from running sums.
    std::vector<double> running(recorded.size() + 1, 0.0);
    for (size_t i = 0; i < recorded.size(); ++i) {
        running[i + 1] = running[i] + double(recorded[i]) * recorded[i];
    }
    std::optional<CorrelationPeak> best;
    for (size_t k = 0; k < correlation.size(); ++k) {
        const size_t end = std::min(recorded.size(), k + reference.size());
        const double under = running[end] - running[k];
        // Digital silence under the reference would divide by zero.
        if (under <= 0) {
            continue;
        }
        // Reference 100, -100 against 0, 50, -50 gives 10000 / sqrt(20000 * 5000) = 1 at lag 1.
        // The reference's full energy counts even where the recording ends early, so a copy cut
        // short scores lower.
        const double coefficient = std::abs(correlation[k]) / std::sqrt(referenceEnergy * under);
        // On a tie the earliest lag stays.
        if (!best || coefficient > best->coefficient) {
            best = CorrelationPeak {static_cast<int64_t>(k), coefficient};
        }
    }
    if (!best || best->coefficient < minCoefficient) {
        return std::nullopt;
    }
    return best;
}
