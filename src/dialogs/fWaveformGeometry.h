#pragma once

#include <cstdint>
#include <vector>

// The arithmetic of the waveform window, apart from any widget: where each track's strip lies in
// the drawing area, how many frames a pixel column stands for, and where the time ruler's ticks
// fall. All sizes are in pixels, all frame numbers count from 1.
namespace WaveformGeometry {

// Frames in the stretch one window shows, for a recording whose frame holds one sample per track.
constexpr int64_t FramesPerScreen = 22050;

struct Strips
{
    double pitch = 0.0; // strip spacing: 95% of the area height over the track count
    int halfPitch = 0; // half the unshrunk spacing, where the first strip's centre lies
    double divisor = 1.0; // a sample divided by this is its distance from the centre line
    std::vector<int> centreY; // one per track, track 1 first
};

// The strips of `tracks` tracks in an area `height` pixels high (both at least 1).
Strips strips(int height, int tracks);

// Screen y of a sample in the strip whose centre line is `centreY`. A full-scale sample lies half
// a pitch away; positive samples lie below the line, as screen y grows downward.
int sampleY(int sample, const Strips &strips, int centreY);

// Frames one pixel column stands for: the stretch divided by the area's width, truncated. It is
// never below 1, so an area wider than the stretch shows one frame per column.
int64_t framesPerPixel(int64_t framesPerScreen, int width);

// Columns that hold frames of the stretch and lie inside the area: a column exists while its
// first frame is inside the stretch, and the area clips the rest.
int visibleColumns(int64_t framesPerScreen, int64_t framesPerColumn, int width);

struct Tick
{
    int x = 0;
    int64_t frame = 1; // the frame whose time the tick's label shows
};

struct Ruler
{
    int majorSpacing = 0; // pixels per second
    int minorSpacing = 0; // pixels per tenth of a second
    std::vector<Tick> majors; // 0, majorSpacing, ... up to the width
    std::vector<Tick> minors; // minorSpacing, 2 * minorSpacing, ... up to the width
};

// The time ruler under an area `width` pixels wide whose columns each stand for
// `framesPerColumn` frames from `displayStart` on, with a major tick every `secondsPerMajor`
// seconds and minor ticks a tenth of that apart. A spacing below one pixel gives no ticks of its
// kind.
Ruler ruler(int sampleRate, int64_t framesPerColumn, int width, int64_t displayStart,
            int secondsPerMajor = 1);

// Seconds between major ticks: one second while a second spans at least `minimumSpacing`
// pixels (as it always does at the window's own scale), else the first of 10 s, 1 min, 10 min
// and 1 h that does, so a zoomed-out ruler still reads.
int secondsPerMajorTick(int sampleRate, int64_t framesPerColumn, int minimumSpacing = 40);

// Zooming. The window's own stretch is `base` frames; zooming out doubles the stretch until the
// next step would pass the whole recording of `total` frames, then shows the whole recording;
// zooming in retraces those steps back to `base`. A recording no longer than `base` does not
// zoom.
int64_t zoomedOut(int64_t current, int64_t base, int64_t total);
int64_t zoomedIn(int64_t current, int64_t base, int64_t total);

// Drawn from a summary of `pointFrames` frames a point: a stretch whose columns would each
// cover at least one point. Its columns are then whole points, so each shows exactly the lowest
// and highest sample it covers: `summaryFramesPerColumn` is enough frames for the stretch to fit
// the width, rounded up to whole points, and `summaryStart` the first frame of the point the
// display start lies in.
bool usesSummary(int64_t framesPerScreen, int width, int64_t pointFrames);
int64_t summaryFramesPerColumn(int64_t framesPerScreen, int width, int64_t pointFrames);
int64_t summaryStart(int64_t displayStart, int64_t pointFrames);

// The display start a scroll bar value stands for: `value` thousandths of a recording of
// `recordingFrames` frames, rounded. A recording with no whole frame yet (its length can even be
// negative while it holds only its header) starts at frame 1, as does anything that would
// otherwise fall before it; a start beyond the header's 32-bit field is held at its largest value.
int32_t startFrameForScroll(int value, int maximum, double recordingFrames);

} // namespace WaveformGeometry
