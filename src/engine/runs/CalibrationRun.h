#pragma once

#include <cstdint>
#include <string>

class OvWaveMultitrack;

// What one calibration found.
struct CalibrationResult
{
    bool measured = false;
    // Frames from a frame's place in the output to its place in the input, with both devices
    // started as an overdub starts them: what an overdub has to shift the input by to put it
    // under what was heard.
    int64_t roundTripFrames = 0;
    // The part of it the devices' clocks account for (0 when they tell nothing), and the rest:
    // the delay no device reports, which an overdub adds to what its clocks say.
    int64_t clockFrames = 0;
    int64_t delayFrames = 0;
    double coefficient = 0; // how alike the signal and what came back are (0..1)
    // The output's period, the median of those it was handed over in: what monitoring adds at
    // most to the round trip, as the input heard waits for the next output period to be mixed
    // into.
    int64_t outputPeriodFrames = 0;
    // From a sound at the input to when it is heard through the monitor, at most: a monitoring
    // run's streams take periods no longer than the calibration's, and so no longer a round
    // trip. (Through a sound server the calibration's periods are the longer ones: 33 ms for
    // the round trip against 19 to 31 ms heard through the monitor.)
    int64_t monitorRoundTripFrames() const { return roundTripFrames + outputPeriodFrames; }
    std::string refusal; // why nothing was measured, for the user
};

// Plays a maximum-length sequence through the engine object's output device and records its
// input device meanwhile, at `rate`, stereo, and finds the signal in what came back. The input
// must hear the output: a loopback cable, or a sound server's monitor of the output. Device
// failures are shown through the engine's host as in a run and leave measured false as well.
CalibrationResult Calibrate(OvWaveMultitrack &engine, uint32_t rate);
