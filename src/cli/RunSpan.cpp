#include "RunSpan.h"

#include "CliError.h"
#include "OvWaveMultitrack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

// The engine takes a position as pos of max of the recording's length L, that is frame
// round(pos × L / max). With max at 2^30 every frame of a recording shorter than that (about
// 6.7 hours at 44100 Hz) has a pos that lands on it exactly; longer ones come within a frame or
// two. The neighbours are tried too and the closest kept, so the engine's own rounding decides.
constexpr int32_t positionScale = int32_t {1} << 30;

template<typename Set, typename Get>
void placeAtFrame(int64_t frame, double length, Set set, Get get)
{
    if (frame <= 1 || length <= 0) {
        set(1, positionScale);
        return;
    }
    const double exact = double(frame) * positionScale / length;
    const auto guess = int64_t(std::llround(std::min(exact, double(INT32_MAX))));
    int32_t best = 1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int64_t pos = guess - 1; pos <= guess + 1; ++pos) {
        if (pos < 2 || pos > INT32_MAX) {
            continue;
        }
        set(int32_t(pos), positionScale);
        const int64_t distance = std::llabs(get() - frame);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int32_t(pos);
        }
    }
    set(best, positionScale);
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
    const double rate = recording.SampleRate();
    const double lengthSeconds = double(frames) / rate;
    const double start = span.start.value_or(0.0);
    if (start > lengthSeconds) {
        throw usageError("--start " + secondsText(start) + " is past the end of the recording ("
                         + secondsText(lengthSeconds) + ")");
    }
    if (span.stop && *span.stop <= start) {
        throw usageError("--stop must come after the start");
    }
    const int64_t startFrame = std::llround(start * rate) + 1;
    const int64_t stopFrame = span.stop && *span.stop < lengthSeconds
        ? std::llround(*span.stop * rate) + 1
        : frames + 1;
    recording.setPositioningOn(true);
    placeAtFrame(
        startFrame, length, [&](int32_t pos, int32_t max) { recording.ChangePosition(pos, max); },
        [&] { return recording.startPosition(); });
    placeAtFrame(
        stopFrame, length,
        [&](int32_t pos, int32_t max) { recording.ChangePositionStop(pos, max); },
        [&] { return recording.stopPosition(); });
}
