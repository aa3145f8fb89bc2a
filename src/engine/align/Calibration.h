#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The measurement behind a calibration: a signal that is found again to the frame in what the
// input heard, whatever the level and however much silence lies before it.

// A maximum-length sequence of 2^order - 1 samples (order 2 to 20) at +amplitude and -amplitude.
// It correlates with itself as a single spike over a flat floor, so the lag of its copy in a
// recording is unambiguous, and it sounds as white noise, which every converter passes.
std::vector<int16_t> maximumLengthSequence(int order, int16_t amplitude);

// For every lag k from 0 to recorded.size() - 1: the sum over i of reference[i] *
// recorded[k + i], samples past the end of the recording counting as 0. Computed by FFT, exact
// to well under one unit for 16-bit samples.
std::vector<double> crossCorrelation(std::span<const int16_t> reference,
                                     std::span<const int16_t> recorded);

struct CorrelationPeak
{
    int64_t lag = 0; // the frame of the recording where the reference starts
    // The correlation at lag over the energies of the reference and of the recording under it,
    // as an absolute value: 1 for an exact copy at any level (or its inverse), near 0 for sound
    // unrelated to the reference.
    double coefficient = 0;
};

// The coefficient below which a peak is no copy of the signal. A copy through a cable and two
// converters stays far above it; silence, hum or an unplugged input stay far below it.
inline constexpr double minCorrelationCoefficient = 0.3;

// The lag at which the recording is most like the reference; nothing when no lag reaches
// minCoefficient (no loopback: the input did not hear the output).
std::optional<CorrelationPeak> correlationPeak(std::span<const int16_t> reference,
                                               std::span<const int16_t> recorded,
                                               double minCoefficient = minCorrelationCoefficient);
