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

// How a stretch lies across the drawing area: `frames` frames from frame `first` on, spread
// evenly over `columns` pixel columns. Column x begins at the frame columnStart(x), so the
// columns differ by at most one frame each and together reach exactly to first + frames.
struct Scale
{
    int64_t first = 1;
    int64_t frames = 0;
    int columns = 0;

    bool empty() const { return frames < 1 || columns < 1; }
    int64_t columnStart(int x) const { return first + x * frames / columns; }
    double framesPerColumn() const { return static_cast<double>(frames) / columns; }
    // Where a frame lies, in columns from the left edge (fractional; outside 0..columns for a
    // frame outside the stretch).
    double columnOf(double frame) const { return (frame - first) * columns / frames; }
};

// The stretch of `framesPerScreen` frames from `displayStart` on across an area `width` pixels
// wide. An area wider than the stretch shows one frame per column and leaves the rest of the
// width empty.
Scale stretchScale(int64_t displayStart, int64_t framesPerScreen, int width);

// The pixel column the frame `frame` is drawn in, or -1 when it lies outside the stretch.
int columnOfFrame(const Scale &scale, int64_t frame);

struct Tick
{
    int x = 0;
    int64_t frame = 1; // the frame whose time the tick's label shows
    int64_t hundredths = 0; // that time, in hundredths of a second
};

struct Ruler
{
    int64_t labelStep = 0; // hundredths of a second between labelled ticks
    int64_t minorStep = 0; // hundredths of a second between the ticks in between; 0 for none
    std::vector<Tick> majors; // labelled, on whole multiples of labelStep
    std::vector<Tick> minors; // on multiples of minorStep that are not majors
};

// The time ruler under an area `width` pixels wide showing `scale` of a recording at
// `sampleRate`. Labels fall on round times, 1, 2 or 5 times a power of ten of seconds (0.01 s to
// 20 s) or of minutes: the shortest such step whose labels lie at least `labelSpacing` pixels
// apart. Minor ticks divide a step into at most ten parts of another such step, and are left out
// when closer than `minorSpacing` pixels.
Ruler ruler(int sampleRate, const Scale &scale, int width, int labelSpacing, int minorSpacing = 5);

// Zooming. The window's own stretch is `base` frames; zooming out doubles the stretch until the
// next step would pass the whole recording of `total` frames, then shows the whole recording;
// zooming in retraces those steps back to `base`. A recording no longer than `base` does not
// zoom.
int64_t zoomedOut(int64_t current, int64_t base, int64_t total);
int64_t zoomedIn(int64_t current, int64_t base, int64_t total);

// Drawn from a summary of `pointFrames` frames a point: a stretch whose columns would each
// cover at least one point. Such a stretch fills the width from the first frame of the point the
// display start lies in, and its columns begin and end on whole points, so each shows exactly the
// lowest and highest sample of the points it covers.
bool usesSummary(int64_t framesPerScreen, int width, int64_t pointFrames);
Scale summaryScale(int64_t displayStart, int64_t framesPerScreen, int width, int64_t pointFrames);
int64_t summaryStart(int64_t displayStart, int64_t pointFrames);

// The display start a scroll bar value stands for: `value` thousandths of a recording of
// `recordingFrames` frames, rounded. A recording with no whole frame yet (its length can even be
// negative while it holds only its header) starts at frame 1, as does anything that would
// otherwise fall before it; a start beyond the header's 32-bit field is held at its largest value.
int32_t startFrameForScroll(int value, int maximum, double recordingFrames);

} // namespace WaveformGeometry
