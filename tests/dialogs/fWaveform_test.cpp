/*
 * Drives the waveform window against recording files built on the spot and judges it by the pixels
 * it paints. A test makes a Recording, opens one or more windows on its engine through Windows,
 * moves the scroll bar, the size or the run state, and then reads the graph and ruler pictures
 * back. The expected rows come from WaveformGeometry and the expected colours from
 * WaveformPainting, so the tests check where things are painted and leave the geometry sums to
 * that code. The Recording has to be declared before the Windows, because windows keep a function
 * that hands out its engine and must be gone before it.
 */
#include "dialogs/fWaveform.h"

#include "dialogs/fWaveformGeometry.h"
#include "dialogs/fWaveformPainting.h"
#include "dialogs/fWaveformPicture.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// QColor, the global one, and not in the unnamed namespace below. A failed colour check then
// prints as #rrggbb instead of raw bytes.
void PrintTo(const QColor &color, std::ostream *os)
{
    *os << color.name().toStdString();
}

namespace {

using Sample = std::function<int16_t(int frame, int track)>;

// Answers message boxes with Ok at once, so no test waits for a person. The tick count stays at 0
// whatever is set, so a wait that counts ticks on this host does not run out.
class QuietHost : public EngineHost
{
public:
    // Sleeps the whole time allowed, although the interface gives it as an upper bound.
    void yield(std::chrono::milliseconds maxSleep) override
    {
        std::this_thread::sleep_for(maxSleep);
    }
    MessageResult messageBox(const std::string &, MessageButtons) override
    {
        return MessageResult::Ok;
    }
    int clockTicks() const override { return 0; }
    void setClockTicks(int) override { }
};

// A recording made the way the program makes one: the engine writes the header, the samples
// follow from byte 3000.
class Recording
{
public:
    // The order counts: name, track count and rate have to be set before CreateFile writes the
    // header, and the header is loaded again at the end, when the samples are in the file.
    // Building the engine from host in the initialiser list works because host is declared before
    // engine.
    Recording(int tracks, int rate, int frames, const Sample &sample,
              const QString &name = QStringLiteral("take.ovw"))
        : engine(std::make_unique<OvWaveMultitrack>(host))
    {
        path = QDir(dir.path()).filePath(name).toStdString();
        engine->setRecordingFileName(path);
        engine->setNoOfTracks(tracks);
        engine->setSampleRate(rate);
        EXPECT_TRUE(engine->CreateFile());
        if (frames > 0) {
            appendFrames(tracks, frames, sample);
        }
        EXPECT_TRUE(engine->LoadWaveFileHeader());
    }

    // Members are destroyed from the last to the first: the engine goes before the host it refers
    // to, and the folder with the file is removed after both.
    QTemporaryDir dir;
    QuietHost host;
    std::unique_ptr<OvWaveMultitrack> engine;
    std::string path;

private:
    // A function of its own because ASSERT_NE returns from the function it stands in, which
    // GoogleTest does not allow in a constructor. Frames and tracks count from 1, and the samples
    // are interleaved: all tracks of frame 1, then those of frame 2.
    void appendFrames(int tracks, int frames, const Sample &sample)
    {
        // Filler between the end of the 1354 bytes of header and byte 3000: 1646 zero bytes.
        // Without it the samples would be appended straight after the header and be read from the
        // wrong place.
        std::vector<uint8_t> bytes(3000 - 1354, 0);
        bytes.reserve(bytes.size() + static_cast<size_t>(frames * tracks * 2));
        for (int f = 1; f <= frames; ++f) {
            for (int t = 1; t <= tracks; ++t) {
                // Going through uint16_t keeps the bit pattern and makes the shift below one of a
                // non-negative number. The low byte goes first: -32768 is 0x8000 and is written as
                // 00 80.
                const auto value = static_cast<uint16_t>(sample(f, t));
                bytes.push_back(static_cast<uint8_t>(value & 0xFF));
                bytes.push_back(static_cast<uint8_t>(value >> 8));
            }
        }
        // Append mode leaves the header written by CreateFile in place.
        FILE *file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
};

// Windows made by a test and deleted at its end.
class Windows
{
public:
    // A window that has deleted itself leaves its QPointer null, and deleting null does nothing,
    // so no window is deleted twice.
    ~Windows()
    {
        for (const QPointer<fWaveform> &window : windows_) {
            delete window.data();
        }
    }

    // The window is noted in windows_ before it is used, so it is deleted even if a later check
    // fails. The size is set after show, when the widgets around the graph can be measured.
    fWaveform *open(fWaveform::RecordingSource source, int graphWidth, int graphHeight)
    {
        auto *window = new fWaveform(std::move(source));
        windows_.emplace_back(window);
        window->setStartFrame(1);
        window->show();
        resizeGraph(window, graphWidth, graphHeight);
        return window;
    }

    fWaveform *open(OvWaveMultitrack *engine, int graphWidth, int graphHeight)
    {
        return open([engine] { return engine; }, graphWidth, graphHeight);
    }

    // Sizes the window so that its drawing area gets the size asked for.
    static void resizeGraph(fWaveform *window, int graphWidth, int graphHeight)
    {
        // The track labels take the left side, the scroll bar and the ruler the bottom. Adding
        // their sizes to the wanted graph size gives the window size, whatever the platform's
        // style makes of them.
        const int left = window->lTrackNo(1)->width();
        const int below = window->Position()->height() + window->TimeScale()->height();
        window->resize(left + graphWidth, below + graphHeight);
        // The layout may hand the new size on later, so this repeats the comparison while events
        // are processed instead of looking once. Pixels read before that would belong to the old
        // size.
        QTRY_COMPARE(window->Graph()->size(), QSize(graphWidth, graphHeight));
    }

private:
    std::vector<QPointer<fWaveform>> windows_;
};

QColor pixel(const WaveformPicture *picture, int x, int y)
{
    return picture->image().pixelColor(x, y);
}

// A picture without pixels counts as background, since neither loop runs; a graph of no width or
// no height passes in this way.
bool onlyBackground(const WaveformPicture *picture)
{
    const QImage &image = picture->image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != picture->background()) {
                return false;
            }
        }
    }
    return true;
}

// Gives the row on which a sample value of a track is painted in the graph's present height.
// Tracks count from 1 but centreY is indexed from 0, hence the subtraction.
int waveY(const fWaveform *window, int tracks, int track, int sample)
{
    const auto strips = WaveformGeometry::strips(window->Graph()->height(), tracks);
    return WaveformGeometry::sampleY(sample, strips,
                                     strips.centreY[static_cast<size_t>(track - 1)]);
}

// The row of sample value 0, where the zero line lies and a silent track's wave as well.
int centreY(const fWaveform *window, int tracks, int track)
{
    return waveY(window, tracks, track, 0);
}

// The wave is painted over the zero line. The centre row of a silent track is therefore green,
// while a track held at a constant level leaves its centre row dark red.
const QColor green = WaveformPainting::wave;
const QColor darkRed = WaveformPainting::zeroLine;
const QColor white(0xFF, 0xFF, 0xFF);

// Each track holds its own level: 2000 on track 1, 4000 on track 2 and so on.
int16_t levelPerTrack(int, int track)
{
    // Eight tracks reach 16000, which still fits 16 bits.
    return static_cast<int16_t>(2000 * track);
}

TEST(fWaveform, EightTracksOn240PixelsAt32000Hz)
{
    Recording recording(8, 32000, 30000, levelPerTrack);
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 240, 200);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tamrix - Waveform Display"));
    EXPECT_TRUE(window->problem().isEmpty()) << window->problem().toStdString();

    const auto strips = WaveformGeometry::strips(200, 8);
    for (int t = 1; t <= 8; ++t) {
        SCOPED_TRACE(t);
        QLabel *label = window->lTrackNo(t);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), QString::number(t));
        EXPECT_EQ(label->x(), 2);
        // Label positions are whole pixels while the strip figures may be fractions, so half a
        // pixel of difference is allowed.
        EXPECT_NEAR(label->y(), strips.pitch * (t - 1) + strips.halfPitch - 5, 0.5);
        // The level is constant along the recording, so the wave is a flat line away from the
        // centre and the zero line stays visible. Column 120 is merely the middle; the 30000
        // frames reach past the right edge.
        EXPECT_EQ(pixel(window->Graph(), 120, centreY(window, 8, t)), darkRed);
        EXPECT_EQ(pixel(window->Graph(), 120, waveY(window, 8, t, 2000 * t)), green);
    }

    // 22050 frames on 240 pixels: 0.1 s is 35 pixels, too close for labels, so they come every
    // 0.2 s with long ticks, and short ticks every 0.02 s between them.
    const WaveformPicture *ruler = window->TimeScale();
    // Measured in the ruler's own font, because the spacing of the ticks depends on how wide a
    // label comes out on this machine. The figures below hold for widths between 35 and 55 pixels,
    // and the two asserts end the test for fonts outside that range.
    const int labelWidth
        = QFontMetrics(ruler->font()).horizontalAdvance(QStringLiteral("00:00.00"));
    ASSERT_GT(labelWidth, 35);
    ASSERT_LT(labelWidth, 55);
    const int third = ruler->height() / 3;
    const int fifth = ruler->height() / 5;
    std::vector<int> tall;
    for (int x = 0; x < ruler->width(); ++x) {
        // This row lies at the foot of the long ticks and below the short ones, so scanning it
        // finds the long ticks alone.
        if (pixel(ruler, x, third - 1) == white) {
            tall.push_back(x);
        }
    }
    // 22050 frames on 240 pixels are 91.875 frames a pixel, and 0.2 s is 6400 frames. The ticks
    // thus fall at 0, 69.66, 139.32 and 208.98, rounded to the nearest pixel.
    EXPECT_EQ(tall, std::vector<int>({0, 70, 139, 209}));
    // 0.02 s is 640 frames or 6.97 pixels, so these are short ticks 1, 2, 3, 4, 9 and 11. Tick 10
    // falls on the long one at 70 and is left out. The pixel to the left has to be free, which
    // fixes the tick to its column.
    for (int x : {7, 14, 21, 28, 63, 77}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(pixel(ruler, x, fifth), white);
        EXPECT_NE(pixel(ruler, x, fifth + 1), white);
        EXPECT_NE(pixel(ruler, x - 1, 0), white);
    }
}

TEST(fWaveform, OneTrackLiesAtHalfThePitch)
{
    Recording recording(1, 22050, 5000, levelPerTrack);
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 300, 161);

    EXPECT_EQ(window->lTrackNo(1)->text(), QStringLiteral("1"));
    // A track the recording does not have gives a null pointer, not an empty label.
    EXPECT_EQ(window->lTrackNo(2), nullptr);
    // Half of 161 is 80.5, which rounds to the even 80.
    EXPECT_EQ(pixel(window->Graph(), 10, 80), darkRed);
    EXPECT_EQ(pixel(window->Graph(), 10, waveY(window, 1, 1, 2000)), green);
}

TEST(fWaveform, ScrollingMovesTheStretchAndTheStartMark)
{
    // Track 1 is silent except for its last frame.
    const int frames = 44100;
    Recording recording(8, 44100, frames, [](int f, int t) {
        return static_cast<int16_t>(f == frames && t == 1 ? 20000 : 0);
    });
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 240, 200);
    fWaveform *other = windows.open(recording.engine.get(), 240, 200);

    // The bar runs to 1000 for the whole recording: 500 of 1000 of 44100 frames is frame 22050.
    // The window passes the new start on to the engine as well.
    window->Position()->setValue(500);
    EXPECT_EQ(recording.engine->StartFrame(), 22050);
    EXPECT_EQ(window->displayStartFrame(), 22050);

    // The far right starts at the last frame: column 0 reaches the peak, the rest is silence.
    window->Position()->setValue(1000);
    EXPECT_EQ(recording.engine->StartFrame(), frames);
    EXPECT_EQ(window->displayStartFrame(), frames);
    EXPECT_EQ(pixel(window->Graph(), 0, waveY(window, 8, 1, 20000)), green);
    // Column 1 begins past the last frame, so the peak must not spread into it.
    EXPECT_EQ(pixel(window->Graph(), 1, waveY(window, 8, 1, 20000)),
              WaveformPainting::graphBackground);
    EXPECT_EQ(pixel(window->Graph(), 100, centreY(window, 8, 1)), green);

    // The other window keeps its own stretch.
    EXPECT_EQ(other->displayStartFrame(), 1);
}

// The keys move along the recording as the scroll bar does: a step, a page, either end.
TEST(fWaveform, TheArrowsPagesAndEndsScrollTheRecording)
{
    Recording recording(1, 44100, 44100, [](int, int) { return int16_t(0); });
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 240, 200);
    QScrollBar *position = window->Position();
    // The presses build on each other: every value follows from where the key before left the bar.
    // Each end is reached first and then left inwards, so the steps and pages have room and are
    // not cut off at the limits.
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_End, position->maximum()},
        {Qt::Key_Left, position->maximum() - position->singleStep()},
        {Qt::Key_PageUp, position->maximum() - position->singleStep() - position->pageStep()},
        {Qt::Key_Home, position->minimum()},
        {Qt::Key_Right, position->minimum() + position->singleStep()},
        {Qt::Key_PageDown, position->minimum() + position->singleStep() + position->pageStep()},
    };
    for (const auto &[key, value] : keys) {
        QTest::keyClick(window, key);
        // Names the key in the message, since the loop would otherwise not show which press went
        // wrong.
        EXPECT_EQ(position->value(), value) << QKeySequence(key).toString().toStdString();
    }
}

TEST(fWaveform, ResizingShowsTheSameStretch)
{
    // A sawtooth from -10000 to 9999 that climbs by 97 a frame and is shifted from track to track.
    // A start that is off by some frames, or two tracks swapped, therefore changes the picture,
    // which silence or a constant level would not show.
    Recording recording(4, 32000, 90000, [](int f, int t) {
        return static_cast<int16_t>((f * 97 + t * 3001) % 20000 - 10000);
    });
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 240, 200);
    window->Position()->setValue(300);
    const int64_t start = window->displayStartFrame();
    // A copy of the picture: QImage shares its data until one side changes, so later painting does
    // not alter this one.
    const QImage before = window->Graph()->image();

    Windows::resizeGraph(window, 500, 320);
    EXPECT_EQ(window->displayStartFrame(), start);
    Windows::resizeGraph(window, 240, 200);
    EXPECT_EQ(window->displayStartFrame(), start);
    EXPECT_EQ(recording.engine->StartFrame(), start);
    // Compares the pixels of both images. Going to another size and back must not shift the start,
    // not even by a rounding.
    EXPECT_TRUE(window->Graph()->image() == before);
}

TEST(fWaveform, PeaksNarrowerThanAColumnShow)
{
    // One full-scale frame among 91 silent ones would be lost by taking a sample per column.
    Recording recording(8, 32000, 2000, [](int f, int t) {
        // Frame 50 lies inside column 0, which covers the first 91 frames, and -32768 is the
        // lowest value a sample can have.
        return static_cast<int16_t>(f == 50 && t == 3 ? -32768 : 0);
    });
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 240, 200);
    EXPECT_EQ(pixel(window->Graph(), 0, waveY(window, 8, 3, -32768)), green);
    EXPECT_EQ(pixel(window->Graph(), 1, waveY(window, 8, 3, -32768)),
              WaveformPainting::graphBackground);
}

TEST(fWaveform, FramesPastTheEndAreSilence)
{
    Recording recording(8, 32000, 1000, [](int, int) { return int16_t {16000}; });
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 240, 200);
    const int level = waveY(window, 8, 2, 16000);
    EXPECT_EQ(pixel(window->Graph(), 5, level), green); // frames 456 to 546
    // Column 20 starts past frame 1800, well behind the last of the 1000 frames. The level must be
    // gone there, yet the silence is still drawn as a line on the centre row.
    EXPECT_EQ(pixel(window->Graph(), 20, level), WaveformPainting::graphBackground);
    EXPECT_EQ(pixel(window->Graph(), 20, centreY(window, 8, 2)), green);
}

TEST(fWaveform, AnEmptyRecordingShowsSilenceWhereverItIsScrolled)
{
    // Header only: the engine reports -102.875 frames. Scrolling must not start before frame 1,
    // which would draw the header's bytes as sound.
    Recording recording(8, 44100, 0, levelPerTrack);
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 240, 200);
    window->Position()->setValue(500);
    // Half of -102.875 would be a start near frame -51; the start is held at 1 instead, for the
    // window and for the engine.
    EXPECT_EQ(window->displayStartFrame(), 1);
    EXPECT_EQ(recording.engine->StartFrame(), 1);
    for (int t = 1; t <= 8; ++t) {
        EXPECT_EQ(pixel(window->Graph(), 100, centreY(window, 8, t)), green);
        // Two rows above the centre the picture must be empty, so what is drawn is a thin line and
        // not the spikes that header bytes would give.
        EXPECT_EQ(pixel(window->Graph(), 100, centreY(window, 8, t) - 2),
                  WaveformPainting::graphBackground);
    }
}

// The graph size asked for; one side of it is 0.
struct TinyCase
{
    const char *name;
    int width, height;
};

class TinyArea : public ::testing::TestWithParam<TinyCase>
{
};

TEST_P(TinyArea, DrawsNothing)
{
    Recording recording(8, 32000, 30000, levelPerTrack);
    Windows windows;
    fWaveform *window = windows.open(recording.engine.get(), 240, 200);
    // The window is painted at a normal size first, so a picture kept from before the shrinking
    // would be noticed.
    Windows::resizeGraph(window, GetParam().width, GetParam().height);
    EXPECT_TRUE(onlyBackground(window->Graph()));
    // The ruler has to go blank too, even when it is the graph's height alone that is 0.
    EXPECT_TRUE(onlyBackground(window->TimeScale()));
}

INSTANTIATE_TEST_SUITE_P(Cases, TinyArea,
                         ::testing::Values(TinyCase {"no_height", 240, 0},
                                           TinyCase {"no_width", 0, 200}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(fWaveform, FilesThatCannotBeShownLeaveTheStripsEmptyAndSayWhy)
{
    QTemporaryDir dir;
    QuietHost host;
    const std::string missing = QDir(dir.path()).filePath(QStringLiteral("gone.ovw")).toStdString();
    OvWaveMultitrack gone(host);
    gone.setRecordingFileName(missing);
    // A folder in place of a file can be opened for reading on Linux, but reading from it fails.
    // That gives a read error, apart from the open error of the missing file.
    OvWaveMultitrack folder(host);
    folder.setRecordingFileName(dir.path().toStdString());

    struct Case
    {
        const char *name;
        // The sources return pointers to gone and folder above, which outlive the windows opened
        // in the loop.
        fWaveform::RecordingSource source;
        QString says;
    };
    const std::vector<Case> cases {
        {"no_recording", [] { return nullptr; }, QStringLiteral("No recording is open.")},
        {"missing_file", [&] { return &gone; },
         QStringLiteral("The recording file (%1) cannot be opened: No such file or directory.")
             .arg(QString::fromStdString(missing))},
        {"unreadable_file", [&] { return &folder; },
         QStringLiteral("The recording file (%1) cannot be read: Is a directory.").arg(dir.path())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so the window of one case is deleted before the next opens.
        Windows windows;
        fWaveform *window = windows.open(c.source, 240, 200);
        EXPECT_EQ(window->problem(), c.says);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(onlyBackground(window->Graph()));
        window->Position()->setValue(700); // scrolling an empty window changes nothing
        EXPECT_EQ(window->problem(), c.says);
    }
}

TEST(fWaveform, KeepsShowingItsFileWhenTheRecordingIsClosedOrReplaced)
{
    const int frames = 44100;
    Recording recording(2, 44100, frames,
                        [](int f, int) { return static_cast<int16_t>(f == frames ? 12000 : 0); });
    Recording another(2, 44100, 100, levelPerTrack, QStringLiteral("another.ovw"));
    OvWaveMultitrack *current = recording.engine.get();
    Windows windows;
    // Captures the variable by reference, so the test can change what the source returns while the
    // window is open.
    fWaveform *window = windows.open([&current] { return current; }, 240, 200);

    current = nullptr; // closed
    window->Position()->setValue(1000);
    // The source returns null by now, so the window finds the last frame and its peak through what
    // it took over on opening.
    EXPECT_EQ(window->displayStartFrame(), frames);
    EXPECT_EQ(pixel(window->Graph(), 0, waveY(window, 2, 1, 12000)), green);
    // The engine that was closed is not told of the scrolling; its start frame stays where opening
    // the window put it.
    EXPECT_EQ(recording.engine->StartFrame(), 1);

    current = another.engine.get(); // another recording opened in the main window
    window->Position()->setValue(500);
    // Half of the 44100 frames of the first file; the other recording has just 100.
    EXPECT_EQ(window->displayStartFrame(), frames / 2);
    EXPECT_EQ(another.engine->StartFrame(), 1);
}

// While a run goes on, a cursor stands at the column of the frame the card has reached (this
// engine has no buffers, so the cursor does not move on between reports); between runs there is
// none.
TEST(fWaveform, ACursorFollowsTheRunsPosition)
{
    Recording recording(2, 44100, 44100, levelPerTrack);
    OvWaveMultitrack &engine = *recording.engine;
    Windows windows;
    fWaveform *window = windows.open(&engine, 245, 200); // 90 frames a column
    // Grabs the widget as it is painted instead of reading the picture's image. Both neighbours
    // must have another colour, so the cursor is exactly one pixel wide. Row 3 lies near the top
    // edge, away from the low waves of the two tracks.
    auto cursorAt = [&](int x) {
        const QImage shown = window->Graph()->grab().toImage();
        return shown.pixelColor(x, 3) == WaveformPicture::cursorColour
            && shown.pixelColor(x + 1, 3) != WaveformPicture::cursorColour
            && shown.pixelColor(x - 1, 3) != WaveformPicture::cursorColour;
    };
    struct Step
    {
        const char *name;
        bool playing, recording, stopped;
        int64_t frame;
        int column; // -1: no cursor
    };
    // With 90 frames a column, frame 9001 is the first of column 100 and frame 10890 the last of
    // column 120. Frame 22051 would be column 245, one past the right edge at 244, so no cursor is
    // shown. In the last step a run is still going but over() came before it, and that too hides
    // the cursor.
    const Step steps[] = {
        {"playing", true, false, false, 1 + 90 * 100, 100},
        {"further_on", true, false, false, 1 + 90 * 120 + 89, 120},
        {"past_the_stretch", true, false, false, 1 + 22050, -1},
        {"recording", false, true, false, 1 + 90 * 7, 7},
        {"ended", false, false, true, 1 + 90 * 7, -1},
        {"ending_after_its_stop", true, false, true, 1 + 90 * 50, -1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // The calls come in one order for each step: over or started, then userStop, then goAhead
        // where a run is wanted. A step thus sets up its own state instead of adding to that of
        // the step before.
        RunState &state = engine.runState();
        if (step.stopped) {
            state.over();
        } else {
            state.started(RunKind::Playback);
        }
        state.userStop();
        if (step.playing || step.recording) {
            state.goAhead(step.playing ? RunKind::Playback : RunKind::Recording);
        }
        engine.setDeviceFrame(step.frame);
        // Waits for the window to take the position over while events are processed; it does not
        // happen inside setDeviceFrame's caller.
        QTRY_COMPARE(window->Graph()->cursorColumn(), step.column);
        if (step.column >= 0) {
            EXPECT_TRUE(cursorAt(step.column));
        }
    }
    // The last step shows no cursor. The whole row is searched, so one left behind at an earlier
    // column would be found.
    const QImage shown = window->Graph()->grab().toImage();
    for (int x = 0; x < shown.width(); ++x) {
        ASSERT_NE(shown.pixelColor(x, 3), WaveformPicture::cursorColour) << x;
    }
}

TEST(fWaveform, ClosingDeletesTheWindow)
{
    Recording recording(2, 44100, 100, levelPerTrack);
    // Made without Windows, since the window is expected to delete itself.
    auto *window = new fWaveform([&recording] { return recording.engine.get(); });
    QPointer<fWaveform> guard(window);
    window->show();
    window->close();
    // The deletion may come later from the event loop, so the guard is polled until it turns null.
    QTRY_VERIFY(guard.isNull());
}

} // namespace
