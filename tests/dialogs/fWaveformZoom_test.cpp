// The waveform window zoomed out to the whole recording: what it draws against a minimum and
// maximum computed here from the samples, and the summary behind it made again after the
// recording is written to.

#include "dialogs/WaveformSummaryBuilder.h"
#include "dialogs/fWaveform.h"
#include "dialogs/fWaveformPainting.h"
#include "dialogs/fWaveformPicture.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

class QuietHost : public EngineHost
{
public:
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

constexpr int tracks = 3;

// Track t holds a slow ramp of its own slope with a spike every 7919 frames.
int16_t sampleAt(int64_t frame, int track)
{
    if (frame % 7919 == track) {
        return static_cast<int16_t>(track % 2 ? 32767 : -32768);
    }
    return static_cast<int16_t>((frame * (track + 1)) % 20001 - 10000);
}

class WaveformZoomTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("song.ovw")).toStdString();
        engine.setRecordingFileName(path);
        engine.setNoOfTracks(tracks);
        engine.setSampleRate(44100);
        ASSERT_TRUE(engine.CreateFile());
        append(0, 1000000, sampleAt);
        ASSERT_TRUE(engine.LoadWaveFileHeader());
    }
    void TearDown() override { delete window; }

    // Writes frames [from, to) at their place, as a run does, extending the file.
    template<typename Sample> void append(int64_t from, int64_t to, Sample sample)
    {
        std::vector<int16_t> samples;
        for (int64_t f = from; f < to; ++f) {
            for (int t = 1; t <= tracks; ++t) {
                samples.push_back(sample(f, t));
            }
        }
        FILE *file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, static_cast<long>(3000 + from * tracks * 2), SEEK_SET);
        std::fwrite(samples.data(), 2, samples.size(), file);
        std::fclose(file);
        frames = std::max(frames, to);
    }

    void openWindow(int width = 400)
    {
        window = new fWaveform([this] { return &engine; }, dir.filePath(QStringLiteral("cache")));
        QSignalSpy ready(window->summaryBuilder(), &WaveformSummaryBuilder::ready);
        window->setStartFrame(1);
        window->show();
        const int left = window->lTrackNo(1)->width();
        window->resize(left + width,
                       window->Position()->height() + window->TimeScale()->height() + 150);
        QTRY_COMPARE(window->Graph()->width(), width);
        ASSERT_TRUE(ready.wait(20000));
    }

    // Every column against the samples it stands for, which a column drawn from the summary may
    // take from up to a point (256 frames) before its start and its end; frames past the end
    // are not sound.
    template<typename Sample> void expectColumnsMatch(Sample sample)
    {
        const WaveformGeometry::Scale &scale = window->scale();
        const WaveformColumns &columns = window->columns();
        ASSERT_EQ(columns.columns(), window->Graph()->width());
        EXPECT_GE(scale.columnStart(columns.columns()), frames + 1) << "the whole recording shows";
        auto range = [&](int t, int64_t from, int64_t to) {
            std::pair<int16_t, int16_t> r {INT16_MAX, INT16_MIN};
            for (int64_t f = std::max<int64_t>(from, 1); f < to; ++f) {
                const int16_t s = f <= frames ? sample(f - 1, t) : int16_t {0};
                r = {std::min(r.first, s), std::max(r.second, s)};
            }
            return r;
        };
        for (int c = 0; c < columns.columns(); ++c) {
            const int64_t start = scale.columnStart(c);
            const int64_t end = scale.columnStart(c + 1);
            for (int t = 1; t <= tracks; ++t) {
                const auto inner = range(t, start, end - 255);
                const auto outer = range(t, start - 255, end);
                const ColumnSpan &span = columns.span(t, c);
                ASSERT_TRUE(outer.first <= span.min && span.min <= inner.first)
                    << "column " << c << " track " << t;
                ASSERT_TRUE(inner.second <= span.max && span.max <= outer.second)
                    << "column " << c << " track " << t;
            }
        }
    }

    // The last column the waveform is drawn in, -1 for none.
    int rightmostWave() const
    {
        const QImage &image = window->Graph()->image();
        for (int x = image.width() - 1; x >= 0; --x) {
            for (int y = 0; y < image.height(); ++y) {
                if (image.pixelColor(x, y) == WaveformPainting::wave) {
                    return x;
                }
            }
        }
        return -1;
    }

    // Ctrl and the wheel with the pointer over column x of the strips.
    void ctrlWheel(int x, int delta)
    {
        const QPointF at(window->Graph()->x() + x + 0.5, 10);
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window, &event);
    }

    void zoomOutToWhole()
    {
        for (int i = 0; i < 20 && !window->showsWholeRecording(); ++i) {
            QTest::keyClick(window, Qt::Key_Minus);
        }
        ASSERT_TRUE(window->showsWholeRecording());
    }

    QTemporaryDir dir;
    QuietHost host;
    OvWaveMultitrack engine {host};
    std::string path;
    int64_t frames = 0;
    fWaveform *window = nullptr;
};

TEST_F(WaveformZoomTest, TheWholeRecordingShowsEachColumnsLowestAndHighestSample)
{
    openWindow();
    EXPECT_FALSE(window->summaryProgress()->isVisible()) << "the summary is ready";
    const int64_t base = window->framesPerScreen();
    zoomOutToWhole();
    EXPECT_EQ(window->framesPerScreen(), frames);
    EXPECT_EQ(window->displayStartFrame(), 1);
    expectColumnsMatch(sampleAt);

    // Back in, step by step, to the window's own stretch; + past it changes nothing.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(window, Qt::Key_Plus);
    }
    EXPECT_EQ(window->framesPerScreen(), base);

    // Ctrl with the wheel zooms as the keys do; the wheel alone does not.
    auto wheel = [this](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(window->width() / 2.0, 10);
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window, &event);
    };
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(window->framesPerScreen(), base);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(window->framesPerScreen(), base * 2);
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(window->framesPerScreen(), base);

    // A touchpad's small steps add up to a notch before they zoom; turning back starts afresh.
    wheel(-40, Qt::ControlModifier);
    wheel(-40, Qt::ControlModifier);
    EXPECT_EQ(window->framesPerScreen(), base);
    wheel(-40, Qt::ControlModifier);
    EXPECT_EQ(window->framesPerScreen(), base * 2);
    wheel(-100, Qt::ControlModifier);
    wheel(60, Qt::ControlModifier);
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(window->framesPerScreen(), base);
}

TEST_F(WaveformZoomTest, TheSummaryIsMadeAgainAfterTheRecordingIsWritten)
{
    openWindow();
    zoomOutToWhole();
    EXPECT_FALSE(window->summaryBuilder()->lastFromCache());

    // A second window on the unchanged recording takes the summary from the cache.
    fWaveform *first = window;
    openWindow();
    EXPECT_TRUE(window->summaryBuilder()->lastFromCache());
    delete window;
    window = first;

    // An overdub rewrites the middle loudly and a recording carries on past the end.
    auto louder = [](int64_t frame, int track) {
        return frame >= 400000 && frame < 450000 && track == 2 ? int16_t {-32000}
                                                               : sampleAt(frame, track);
    };
    QSignalSpy ready(window->summaryBuilder(), &WaveformSummaryBuilder::ready);
    append(400000, 450000, louder);
    append(1000000, 1300000, louder);
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_FALSE(window->summaryBuilder()->lastFromCache());
    EXPECT_EQ(window->summaryBuilder()->summary()->frames(), frames);
    EXPECT_TRUE(window->showsWholeRecording()) << "the whole view follows the recording's growth";
    expectColumnsMatch(louder);
}

// However the width divides the stretch, the waveform runs to the right edge: each zoom step
// and the whole recording, in a narrow window, a middling one and a wide one.
TEST_F(WaveformZoomTest, TheWaveformReachesTheRightEdgeAtEveryZoom)
{
    for (int width : {292, 400, 1180}) {
        delete window;
        openWindow(width);
        for (bool last = false; !last;) {
            last = window->showsWholeRecording();
            SCOPED_TRACE(testing::Message() << width << " pixels, " << window->framesPerScreen()
                                            << " frames on screen");
            EXPECT_EQ(rightmostWave(), width - 1);
            EXPECT_EQ(window->scale().frames, window->framesPerScreen());
            EXPECT_EQ(window->scale().columns, width);
            QTest::keyClick(window, Qt::Key_Minus);
        }
    }
}

// The frame under the pointer stays under it, zooming out and back in, wherever the pointer is:
// in its column, or the next one where the summary's points of 256 frames set the grid.
TEST_F(WaveformZoomTest, CtrlWheelZoomsAroundThePointer)
{
    openWindow();
    for (int x : {0, 137, 399}) {
        SCOPED_TRACE(x);
        window->Position()->setValue(400);
        ASSERT_EQ(window->framesPerScreen(), 22050);
        for (int delta : {-120, -120, -120, 120, 120, 120}) {
            const int64_t before = window->frameAtColumn(x);
            ctrlWheel(x, delta);
            EXPECT_LT(std::abs(window->frameAtColumn(x) - before),
                      window->scale().framesPerColumn())
                << window->framesPerScreen() << " frames on screen";
        }
        EXPECT_EQ(window->framesPerScreen(), 22050);
    }
}

// A recording removed under the window: one attempt to summarise it again, which fails, and
// the window keeps showing what it had instead of trying again at every redraw.
TEST_F(WaveformZoomTest, ARemovedRecordingIsNotSummarisedOverAndOver)
{
    openWindow();
    zoomOutToWhole();
    QSignalSpy failed(window->summaryBuilder(), &WaveformSummaryBuilder::failed);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(failed.wait(20000));
    EXPECT_TRUE(failed.front().at(0).toString().contains(QString::fromStdString(path)));
    window->resize(window->width() + 1, window->height());
    QTRY_COMPARE(window->Graph()->width(), 401);
    EXPECT_FALSE(window->summaryBuilder()->busy());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_NE(window->summaryBuilder()->summary(), nullptr) << "the last summary still shows";
}

} // namespace
