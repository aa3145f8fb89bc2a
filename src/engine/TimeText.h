#pragma once

#include <cstdint>
#include <string>

// "mm:ss": minutes at least two digits, seconds two digits. Negative times read as 0.
std::string formatMinsSecs(int64_t secs);

// "mm:ss.hh" for a frame count. The hundredths are truncated, never rounded, so they stay 00 to
// 99; they are worked out in integers from the frame count, so a time such as 0.29 s is not
// shown as 0.28 through the rounding of a binary fraction. Negative frame counts read as 0.
std::string formatMinsSecsHundredths(int64_t frames, int32_t sampleRate);
