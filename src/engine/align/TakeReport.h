#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What an overdub's take went through, for its caller to show and keep.
struct TakeReport
{
    uint64_t underruns = 0; // the output ran dry (the device's own xruns included)
    uint64_t overruns = 0; // the input lost sound
    uint64_t jumps = 0; // a device clock jumped
    bool outOfStep = false; // some buffer's shift had to be guessed
    std::optional<int64_t> measuredShift; // the last shift the clocks gave, calibration included
    uint64_t placedAgain = 0; // take frames written again once the take had ended
    // Input frames written twice, and input frames left out, where the take's shift changed
    // inside it: a clock that jumped or drifted further than the take could be placed by.
    uint64_t inputRepeated = 0;
    uint64_t inputSkipped = 0;
    // Frames of time the input heard nothing in while the output played, its clock jumping
    // ahead of its frames: that much of the take holds no sound of its own.
    uint64_t inputLost = 0;
    uint32_t rate = 0; // of the take, frames a second
};

// How much input went in twice, how much was left out and how much of what was played the input
// never heard, in words ("6.0 ms of input went in twice and 2.5 ms of input were left out");
// empty when none.
std::string inputSeamsText(const TakeReport &report);
