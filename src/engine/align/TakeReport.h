#pragma once

#include <cstdint>
#include <optional>

// What an overdub's take went through, for its caller to show and keep.
struct TakeReport
{
    uint64_t underruns = 0; // the output ran dry (the device's own xruns included)
    uint64_t overruns = 0; // the input lost sound
    uint64_t jumps = 0; // a device clock jumped
    bool outOfStep = false; // some buffer's shift had to be guessed
    std::optional<int64_t> measuredShift; // the last shift the clocks gave, calibration included
    uint64_t placedAgain = 0; // take frames written again once the take had ended
};
