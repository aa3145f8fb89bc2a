#pragma once

#include "engine/align/StreamTimeline.h"

#include <cstdint>
#include <optional>

// Where a stretch of input frames from header frame `inputFrame` on goes, at most `most` of
// them: `frames` of them were played as output header frames from inputFrame - shift on
// (played), or the output played no header frames then (the input holds silence, before the
// first header, after the last one or while the output ran dry) and they go nowhere. Nothing
// when the clocks cannot tell. `delay` is how much earlier than its clock says the input's sound
// left the converter (a delay no device reports), in frames.
struct InputSpan
{
    uint64_t frames = 0;
    bool played = false;
    int64_t shift = 0;
};
std::optional<InputSpan> inputSpan(const StreamTimeline &output, const StreamTimeline &input,
                                   uint64_t inputFrame, uint64_t most, int64_t delay = 0);

// The shift input frames are written with: the one measured for them; else the last one this take
// measured (both with the calibrated delay in them); else the clocks' part of the one stored from
// an earlier take on the same devices, or 0 (the buffers paired one to one), with the calibrated
// delay added: a calibration holds for every take, whatever its clocks could tell. `guessed` tells
// when it was not measured.
struct ChosenShift
{
    int64_t frames = 0;
    bool guessed = false;
};
ChosenShift chooseShift(std::optional<int64_t> measured, std::optional<int64_t> lastOfTake,
                        std::optional<int64_t> stored, int64_t calibratedDelay);
