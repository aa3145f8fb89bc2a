/*
 * Turns second and frame counts into clock text with integer arithmetic alone, the hundredths form
 * putting its fraction behind the minutes form.
 */
#include "engine/TimeText.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string twoDigits(int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}

} // namespace

std::string formatMinsSecs(int64_t secs)
{
    secs = std::max<int64_t>(secs, 0);
    return twoDigits(secs / 60) + ":" + twoDigits(secs % 60);
}

std::string formatMinsSecsHundredths(int64_t frames, int32_t sampleRate)
{
    frames = std::max<int64_t>(frames, 0);
    const int64_t rate = std::max<int32_t>(sampleRate, 1);
    // Whole seconds first, so the multiplication by 100 cannot overflow for any frame count.
    const int64_t secs = frames / rate;
    // At 44100 Hz, 12789 frames give 1278900 / 44100 = 29, shown as 00:00.29.
    const int64_t hundredths = (frames % rate) * 100 / rate;
    return formatMinsSecs(secs) + "." + twoDigits(hundredths);
}
