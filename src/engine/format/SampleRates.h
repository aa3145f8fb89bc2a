#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

// The rates a recording is made at, in Hz, lowest first: what a recording's header may hold and
// what the New dialog, the options and `tamrix-cli create` offer. A recording keeps its rate for
// life, so a rate once here stays.
inline constexpr std::array<int32_t, 5> SampleRates {11025, 22050, 32000, 44100, 48000};

constexpr bool isSampleRate(int64_t hertz)
{
    return std::find(SampleRates.begin(), SampleRates.end(), hertz) != SampleRates.end();
}

// The rates for a message: "11025, 22050, 32000, 44100 or 48000".
inline std::string sampleRateList()
{
    std::string text;
    for (size_t i = 0; i < SampleRates.size(); ++i) {
        if (i > 0)
            text += i + 1 == SampleRates.size() ? " or " : ", ";
        text += std::to_string(SampleRates[i]);
    }
    return text;
}
