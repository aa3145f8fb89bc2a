/*
 * Converts between frames, samples and pixels with functions that keep no state, so each result
 * depends on the arguments alone. At close zoom, framesPerPixel gives the column width in frames
 * and visibleColumns the number of columns; where usesSummary holds, summaryFramesPerColumn and
 * summaryStart give a column width and start aligned to summary points. Either column width can be
 * passed on to secondsPerMajorTick and ruler. Integer divisions round down or up on purpose, and
 * the neighbouring functions rely on that direction.
 */
#include "dialogs/fWaveformGeometry.h"

#include "util/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace WaveformGeometry {

namespace {

// Ticks at 0 (when first is 0) or spacing, then every spacing up to and including width.
std::vector<Tick> ticks(int first, int spacing, int width, int64_t framesPerTick,
                        int64_t displayStart)
{
    std::vector<Tick> result;
    // A spacing of 0 would divide by zero below and never advance x.
    if (spacing < 1) {
        return result;
    }
    // k counts spacings from x = 0, so it starts at 0 for the major ticks and at 1 for the minor
    // ones.
    for (int x = first, k = first / spacing; x <= width; x += spacing, ++k) {
        result.push_back({x, displayStart + k * framesPerTick});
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

int64_t framesPerPixel(int64_t framesPerScreen, int width)
{
    if (width < 1) {
        return std::max<int64_t>(framesPerScreen, 1);
    }
    return std::max<int64_t>(framesPerScreen / width, 1);
}

// Because framesPerPixel truncates, the columns can outnumber the pixels: 22050 frames at width
// 1000 are 22 a column and 1003 columns, clipped to 1000.
int visibleColumns(int64_t framesPerScreen, int64_t framesPerColumn, int width)
{
    if (framesPerScreen < 1 || width < 1) {
        return 0;
    }
    const int64_t columns = (framesPerScreen + framesPerColumn - 1) / framesPerColumn;
    return static_cast<int>(std::min<int64_t>(columns, width));
}

Ruler ruler(int sampleRate, int64_t framesPerColumn, int width, int64_t displayStart,
            int secondsPerMajor)
{
    Ruler result;
    result.majorSpacing = static_cast<int>(roundHalfEvenInteger(
        static_cast<double>(sampleRate) * secondsPerMajor / static_cast<double>(framesPerColumn)));
    result.minorSpacing = static_cast<int>(roundHalfEvenInteger(result.majorSpacing / 10.0));
    // Tick frames come from the rounded spacing, so a label matches the column it stands at: 44100
    // Hz at 22 frames a column gives a spacing of 2005 pixels, and the second tick lies 44110
    // frames on, not 44100.
    result.majors
        = ticks(0, result.majorSpacing, width, framesPerColumn * result.majorSpacing, displayStart);
    result.minors = ticks(result.minorSpacing, result.minorSpacing, width,
                          framesPerColumn * result.minorSpacing, displayStart);
    return result;
}

int secondsPerMajorTick(int sampleRate, int64_t framesPerColumn, int minimumSpacing)
{
    for (int seconds : {1, 10, 60, 600}) {
        if (static_cast<double>(sampleRate) * seconds / static_cast<double>(framesPerColumn)
            >= minimumSpacing) {
            return seconds;
        }
    }
    // The fallback is not tested against the minimum, so hour ticks may stand closer together than
    // that.
    return 3600;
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

// Rounds up twice, first to fit the width and then to whole points: 300000 frames at width 1000
// need 300 a column, which with 256-frame points becomes 512 and fills 586 columns.
int64_t summaryFramesPerColumn(int64_t framesPerScreen, int width, int64_t pointFrames)
{
    const int64_t perColumn = (framesPerScreen + width - 1) / std::max(width, 1);
    return std::max<int64_t>((perColumn + pointFrames - 1) / pointFrames, 1) * pointFrames;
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
