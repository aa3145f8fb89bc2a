#include "dialogs/fWaveformGeometry.h"

#include "util/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace WaveformGeometry {

namespace {

// The steps a ruler may label, in hundredths of a second, shortest first: 0.01 s to 20 s, then
// 1 min to 500 min.
const std::vector<int64_t> &rulerSteps()
{
    static const std::vector<int64_t> steps {1,     2,      5,      10,     20,      50,     100,
                                             200,   500,    1000,   2000,   6000,    12000,  30000,
                                             60000, 120000, 300000, 600000, 1200000, 3000000};
    return steps;
}

// The frame whose time text reads `hundredths` exactly: the text truncates to hundredths, so
// it is the first frame that starts at or after that time, counted past the frame at time 0.
int64_t frameAtHundredths(int64_t hundredths, int sampleRate)
{
    return 1 + (hundredths * sampleRate + 99) / 100;
}

double pixelsPerStep(int64_t hundredths, int sampleRate, const Scale &scale)
{
    return static_cast<double>(hundredths) * sampleRate / 100.0 / scale.framesPerColumn();
}

int64_t labelStepFor(int sampleRate, const Scale &scale, int labelSpacing)
{
    for (int64_t step : rulerSteps()) {
        if (pixelsPerStep(step, sampleRate, scale) >= labelSpacing) {
            return step;
        }
    }
    return rulerSteps().back();
}

int64_t minorStepFor(int64_t labelStep, int sampleRate, const Scale &scale, int minorSpacing)
{
    for (int64_t step : rulerSteps()) {
        if (step < labelStep && labelStep % step == 0 && labelStep / step <= 10
            && pixelsPerStep(step, sampleRate, scale) >= minorSpacing) {
            return step;
        }
    }
    return 0;
}

// The ticks every `step` hundredths from the first at or after the area's left edge to its
// right edge at `width`, at the nearest pixel. None when they would lie under a pixel apart.
std::vector<Tick> ticksEvery(int64_t step, int sampleRate, const Scale &scale, int width)
{
    std::vector<Tick> result;
    if (step < 1 || pixelsPerStep(step, sampleRate, scale) < 1.0) {
        return result;
    }
    // The first multiple of the step whose time is not before the first frame's.
    const int64_t perTick = step * sampleRate;
    const int64_t sinceZero = (scale.first - 1) * 100;
    for (int64_t k = (sinceZero + perTick - 1) / perTick;; ++k) {
        const int64_t hundredths = k * step;
        const double frame = 1.0 + static_cast<double>(hundredths) * sampleRate / 100.0;
        const auto x = static_cast<int>(std::lround(scale.columnOf(frame)));
        if (x > width) {
            break;
        }
        result.push_back({x, frameAtHundredths(hundredths, sampleRate), hundredths});
    }
    return result;
}

} // namespace

// A height of 400 with 4 tracks gives a share of 100, a pitch of 95, a half pitch of 50 and
// centres at 50, 145, 240 and 335.
Strips strips(int height, int tracks)
{
    Strips result;
    const double share = static_cast<double>(height) / tracks;
    result.pitch = share * 0.95;
    result.halfPitch = static_cast<int>(roundHalfEvenInteger(share / 2.0));
    result.divisor = 65536.0 / result.pitch;
    result.centreY.reserve(static_cast<size_t>(tracks));
    for (int i = 1; i <= tracks; ++i) {
        result.centreY.push_back(
            static_cast<int>(roundHalfEvenInteger(result.pitch * (i - 1) + result.halfPitch)));
    }
    return result;
}

int sampleY(int sample, const Strips &strips, int centreY)
{
    return static_cast<int>(roundHalfEvenInteger(sample / strips.divisor + centreY));
}

Scale stretchScale(int64_t displayStart, int64_t framesPerScreen, int width)
{
    Scale result;
    result.first = displayStart;
    if (width < 1 || framesPerScreen < 1) {
        return result;
    }
    result.columns = static_cast<int>(std::min<int64_t>(width, framesPerScreen));
    result.frames = framesPerScreen;
    return result;
}

int columnOfFrame(const Scale &scale, int64_t frame)
{
    if (scale.empty() || frame < scale.first || frame >= scale.first + scale.frames) {
        return -1;
    }
    // The column whose start is the last at or before the frame.
    auto x = static_cast<int>((frame - scale.first) * scale.columns / scale.frames);
    while (x + 1 < scale.columns && scale.columnStart(x + 1) <= frame) {
        ++x;
    }
    while (x > 0 && scale.columnStart(x) > frame) {
        --x;
    }
    return x;
}

Ruler ruler(int sampleRate, const Scale &scale, int width, int labelSpacing, int minorSpacing)
{
    Ruler result;
    if (sampleRate < 1 || scale.empty() || width < 1) {
        return result;
    }
    result.labelStep = labelStepFor(sampleRate, scale, std::max(labelSpacing, 1));
    result.minorStep = minorStepFor(result.labelStep, sampleRate, scale, minorSpacing);
    result.majors = ticksEvery(result.labelStep, sampleRate, scale, width);
    for (const Tick &t : ticksEvery(result.minorStep, sampleRate, scale, width)) {
        if (t.hundredths % result.labelStep != 0) {
            result.minors.push_back(t);
        }
    }
    return result;
}

int64_t zoomedOut(int64_t current, int64_t base, int64_t total)
{
    if (total <= base || current >= total) {
        return current;
    }
    // With a base of 22050 and a total of 100000 the steps are 44100, 88200 and then 100000.
    return current * 2 >= total ? total : current * 2;
}

int64_t zoomedIn(int64_t current, int64_t base, int64_t total)
{
    if (current <= base) {
        return base;
    }
    if (current < total) {
        return std::max(current / 2, base);
    }
    // From the whole recording back to the widest doubling short of it.
    int64_t step = base;
    // The strict comparison mirrors the >= in zoomedOut, so a total of 100000 steps back to 88200,
    // and a total of exactly 88200 to 44100. The base must be at least 1, or the doubling would
    // never end.
    while (step * 2 < total) {
        step *= 2;
    }
    return step;
}

bool usesSummary(int64_t framesPerScreen, int width, int64_t pointFrames)
{
    return width >= 1 && framesPerScreen / width >= pointFrames;
}

Scale summaryScale(int64_t displayStart, int64_t framesPerScreen, int width, int64_t pointFrames)
{
    return stretchScale(summaryStart(displayStart, pointFrames), framesPerScreen, width);
}

// Works on a count from 0 to find the point, then returns to counting from 1: with 256-frame
// points, frame 1000 gives 769.
int64_t summaryStart(int64_t displayStart, int64_t pointFrames)
{
    return std::max<int64_t>(displayStart - 1, 0) / pointFrames * pointFrames + 1;
}

int32_t startFrameForScroll(int value, int maximum, double recordingFrames)
{
    if (maximum < 1 || !std::isfinite(recordingFrames) || recordingFrames <= 0.0) {
        return 1;
    }
    const double frame
        = static_cast<double>(roundHalfEvenInteger(value * (recordingFrames / maximum)));
    constexpr double largest = std::numeric_limits<int32_t>::max();
    // Clamped while still a double, since converting a value outside the 32-bit range is
    // undefined. Scroll value 0 computes frame 0 and is raised to 1 here.
    return static_cast<int32_t>(std::clamp(frame, 1.0, largest));
}

} // namespace WaveformGeometry
