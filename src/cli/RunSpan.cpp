#include "cli/RunSpan.h"

#include "cli/CliError.h"
#include "engine/OvWaveMultitrack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// The engine takes a position as pos of max of the recording's length L, that is frame
// round(pos × L / max). With max the length rounded up, one step of pos moves at most one frame,
// so every frame has a pos that lands on it, up to 2^31 - 1 frames (13.5 hours at 44100 Hz);
// longer recordings come within a frame. The neighbours of the first guess are tried too and the
// closest kept, so the engine's own rounding decides.
int32_t positionScale(double length)
{
    return int32_t(std::clamp(std::ceil(length), 1.0, double(INT32_MAX)));
}

template<typename Set, typename Get>
void placeAtFrame(int64_t frame, double length, Set set, Get get)
{
    const int32_t max = positionScale(length);
    if (frame <= 1 || length <= 0) {
        set(1, max);
        return;
    }
    const double exact = double(frame) * max / length;
    const auto guess = int64_t(std::llround(std::min(exact, double(INT32_MAX))));
    int32_t best = 1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int64_t pos = guess - 1; pos <= guess + 1; ++pos) {
        if (pos < 2 || pos > INT32_MAX) {
            continue;
        }
        set(int32_t(pos), max);
        const int64_t distance = std::llabs(get() - frame);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int32_t(pos);
        }
    }
    set(best, max);
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

} // namespace

void applyRunSpan(OvWaveMultitrack &recording, const RunSpan &span)
{
    if (!span.start && !span.stop) {
        recording.setPositioningOn(false);
        return;
    }
    const double length = recording.FileSizeInSamples();
    const int64_t frames = length > 0 ? int64_t(std::floor(length)) : 0;
    const int rate = recording.SampleRate();
    const Seconds start = span.start.value_or(Seconds {});
    // Frame offsets from the start of the recording; frame numbers count from 1.
    const int64_t startOffset = start.frames(rate);
    if (startOffset > frames) {
        throw usageError("--start " + secondsText(start.approximate())
                         + " is past the end of the recording ("
                         + secondsText(double(frames) / rate) + ")");
    }
    const std::optional<int64_t> stopOffset
        = span.stop ? std::optional(span.stop->frames(rate)) : std::nullopt;
    if (stopOffset && *stopOffset <= startOffset) {
        throw usageError("--stop must come after the start");
    }
    const int64_t startFrame = startOffset + 1;
    const int64_t stopFrame = stopOffset && *stopOffset < frames ? *stopOffset + 1 : frames + 1;
    recording.setPositioningOn(true);
    placeAtFrame(
        startFrame, length, [&](int32_t pos, int32_t max) { recording.ChangePosition(pos, max); },
        [&] { return recording.startPosition(); });
    placeAtFrame(
        stopFrame, length,
        [&](int32_t pos, int32_t max) { recording.ChangePositionStop(pos, max); },
        [&] { return recording.stopPosition(); });
}
