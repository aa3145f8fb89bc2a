#pragma once

#include "cli/Seconds.h"

#include <optional>

class OvWaveMultitrack;

// Where a run starts and stops, in seconds from the start of the recording; an absent stop is
// the end of the recording.
struct RunSpan
{
    std::optional<Seconds> start;
    std::optional<Seconds> stop;
};

// Turns positioning on and hands the span to the engine when either end is given; leaves it off
// (the whole recording) otherwise. Second s is frame s × rate + 1, rounded, exactly. Throws a usage
// error for a start past the end of the recording or a stop not after the start.
void applyRunSpan(OvWaveMultitrack &recording, const RunSpan &span);
