// The waveform window zoomed out to the whole recording: what it draws against a minimum and
// maximum computed here from the samples, and the summary behind it made again after the
// recording is written to.

#include "dialogs/WaveformSummaryBuilder.h"
#include "dialogs/fWaveform.h"
#include "dialogs/fWaveformPicture.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"

#include <QApplication>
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
#include <cstdio>
#include <memory>
#include <thread>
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

    void openWindow()
    {
        window = new fWaveform([this] { return &engine; }, dir.filePath(QStringLiteral("cache")));
        QSignalSpy ready(window->summaryBuilder(), &WaveformSummaryBuilder::ready);
        window->setStartFrame(1);
        window->show();
        const int left = window->lTrackNo(1)->width();
        window->resize(left + 400,
                       window->Position()->height() + window->TimeScale()->height() + 150);
        QTRY_COMPARE(window->Graph()->width(), 400);
        ASSERT_TRUE(ready.wait(20000));
    }

    // Every column against the samples it stands for; frames past the end are not sound.
    template<typename Sample> void expectColumnsMatch(Sample sample)
    {
        const int64_t perColumn = window->framesPerColumn();
        const WaveformColumns &columns = window->columns();
        ASSERT_GT(columns.columns(), 0);
        EXPECT_GE(int64_t {columns.columns()} * perColumn, frames) << "the whole recording shows";
        for (int c = 0; c < columns.columns(); ++c) {
            const int64_t first = window->drawnStartFrame() - 1 + c * perColumn;
            const int64_t end = std::min(first + perColumn, frames);
            for (int t = 1; t <= tracks; ++t) {
                int16_t low = 0, high = 0;
                for (int64_t f = first; f < end; ++f) {
                    const int16_t s = sample(f, t);
                    low = f == first ? s : std::min(low, s);
                    high = f == first ? s : std::max(high, s);
                }
                ASSERT_EQ(columns.span(t, c).min, low) << "column " << c << " track " << t;
                ASSERT_EQ(columns.span(t, c).max, high) << "column " << c << " track " << t;
            }
        }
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
