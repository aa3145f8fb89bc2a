#include "engine/align/TakeShift.h"

#include <algorithm>
#include <cmath>

namespace {

// Input frames from `time` on that hold silence, up to the output's next header frames as far as
// they are known.
InputSpan silenceUntil(const ClockStamp *next, double time, double rate, uint64_t most)
{
    uint64_t silent = most;
    if (next != nullptr) {
        silent = static_cast<uint64_t>(std::max(1.0, std::ceil((next->time - time) * rate - 0.5)));
    }
    return InputSpan {std::min(most, silent), false, 0};
}

} // namespace

std::optional<InputSpan> inputSpan(const StreamTimeline &output, const StreamTimeline &input,
                                   uint64_t inputFrame, uint64_t most, int64_t delay)
{
    const double rate = input.rate();
    const ClockStamp *in = input.holding(inputFrame);
    if (in == nullptr) {
        return std::nullopt;
    }
    const uint64_t intoPeriod = inputFrame - in->dataFrame;
    const double time
        = in->time + (static_cast<double>(intoPeriod) - static_cast<double>(delay)) / rate;
    most = std::min<uint64_t>(most, in->dataFrames - intoPeriod);
    const ClockStamp *out = output.during(time);
    if (out == nullptr) {
        // Periods the output played the take in but that could not be trusted are no silence;
        // any time before the output's first header frame is, trusted or not.
        const ClockStamp *first = output.holding(0);
        const bool beforeOutput
            = (output.begins() && time < *output.begins() && output.dataBeforeBegins() == 0)
            || (first != nullptr && first->dataFrame == 0 && time < first->time);
        if (!beforeOutput) {
            return std::nullopt;
        }
        return silenceUntil(output.nextData(time), time, rate, most);
    }
    const auto playedFrame = static_cast<int64_t>(std::llround((time - out->time) * rate));
    // A time just before a period that played nothing (between two periods) is silence too.
    if (out->dataFrames > 0 && playedFrame < static_cast<int64_t>(out->dataFrames)) {
        const uint64_t left
            = out->dataFrames - static_cast<uint64_t>(std::max<int64_t>(playedFrame, 0));
        const int64_t first = static_cast<int64_t>(out->dataFrame) + playedFrame;
        return InputSpan {std::min(most, left), true, static_cast<int64_t>(inputFrame) - first};
    }
    return silenceUntil(output.nextData(time), time, rate, most);
}

ChosenShift chooseShift(std::optional<int64_t> measured, std::optional<int64_t> lastOfTake,
                        std::optional<int64_t> stored, int64_t calibratedDelay)
{
    if (measured)
        return {*measured, false};
    if (lastOfTake)
        return {*lastOfTake, true};
    return {stored.value_or(0) + calibratedDelay, true};
}
