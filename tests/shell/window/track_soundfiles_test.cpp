// Sound files in and out through a track column: a file dropped on it, and its context menu.

#include "EngineTestSupport.h"
#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "soundfile/SoundFileReader.h"
#include "soundfile/SoundFileWriter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace shelltest {
namespace {

// Tests call openRecording first, which keeps the recorded sound in samples; drop and pickFromMenu
// then act on a column, and status and onDisk show the outcome. Tracks count from 1.
class TrackSoundFiles : public WindowFixture
{
protected:
    // A local engine, apart from the window's, makes the recording, which is then opened through
    // the Open tool. A failed ASSERT leaves just this helper, so the calling test goes on.
    void openRecording(int tracks, int64_t frames, WaveService *service = nullptr)
    {
        load(service);
        samples = runtest::randomSamples(tracks, frames, 11);
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        engine.setTrackPlaybackSetting(tracks, 0); // the last track does not play
        runtest::writeRecording(path.toStdString(), 22050, samples, &engine);
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
        ASSERT_NE(window->CurrentRecording(), nullptr);
    }

    // The rate equals the recording's, so 8000 frames dropped stay 8000 frames. `samples` is
    // interleaved: four values in two channels make two frames.
    QString sound(const QString &name, int channels, const std::vector<int16_t> &samples)
    {
        std::string error;
        const QString at = file(name);
        auto writer = SoundFileWriter::create(at.toStdString(), SoundFileType::Wav, channels, 22050,
                                              {}, error);
        EXPECT_TRUE(writer && writer->writeFrames(samples.data(), samples.size() / channels)
                    && writer->commit(error))
            << error;
        return at;
    }

    // The events point at the local data, which outlives them because sendEvent returns after
    // delivery. A refused enter ends the helper before the drop.
    void drop(const QString &soundPath, int track)
    {
        QWidget *column = control<QWidget>(QStringLiteral("TrackColumn_%1").arg(track));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(soundPath)});
        const QPointF at(column->width() / 2.0, 5);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(column, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(column, &dropped);
    }

    // Opens the column's context menu and picks the entry that starts with `entry`; the state of
    // every entry is noted in `enabled`.
    void pickFromMenu(int track, const QString &entry)
    {
        QWidget *column = control<QWidget>(QStringLiteral("TrackColumn_%1").arg(track));
        // Queued before the event is sent: a menu with its own event loop keeps sendEvent from
        // returning, so the callback must already be waiting. It holds a copy of the entry text,
        // as it may run after this method has returned.
        QTimer::singleShot(0, [this, entry] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction *picked = nullptr;
            for (QAction *action : menu->actions()) {
                enabled[action->text()] = action->isEnabled();
                // No break after a match, so later entries get their state noted too; of several
                // matches the last is picked.
                if (action->text().startsWith(entry)) {
                    picked = action;
                }
            }
            // Closed before the action runs, so that whatever it opens does not meet an active
            // popup.
            menu->close();
            if (picked != nullptr && picked->isEnabled()) {
                picked->trigger();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                column->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(column, &event);
    }

    runtest::Samples onDisk(int tracks) const
    {
        std::vector<int16_t> all = runtest::rawSamples(path.toStdString());
        // Frame 1 comes after the first 1500 values; the file must hold at least that many.
        all.erase(all.begin(), all.begin() + 1500);
        return {tracks, all};
    }

    QString status() const { return control<QLabel>(QStringLiteral("lMessage"))->text(); }

    const QString path = file(QStringLiteral("song.ovw"));
    runtest::Samples samples;
    // Keyed by the full entry text; entries of earlier menus stay until cleared.
    std::map<QString, bool> enabled;
};

// The tone has 8000 frames against the recording's 5000, so the import must lengthen the recording
// while tracks 1 and 3 keep their sound.
TEST_F(TrackSoundFiles, ASoundDroppedOnAColumnGoesIntoThatTrack)
{
    openRecording(3, 5000);
    const std::vector<int16_t> tone(8000, 1234);

    drop(sound(QStringLiteral("tone.wav"), 1, tone), 2);

    EXPECT_EQ(status(), QStringLiteral("Import Completed"));
    EXPECT_TRUE(prompter.messages.empty());
    const runtest::Samples back = onDisk(3);
    ASSERT_EQ(back.frames(), 8000);
    for (int64_t f = 1; f <= 8000; ++f) {
        ASSERT_EQ(back.at(f, 2), 1234) << f;
        ASSERT_EQ(back.at(f, 1), samples.at(f, 1)) << f;
        ASSERT_EQ(back.at(f, 3), samples.at(f, 3)) << f;
    }
}

TEST_F(TrackSoundFiles, AStereoSoundOnTheLastTrackIsMixedToMonoWhenTheUserAgrees)
{
    openRecording(2, 100);
    const QString pair = sound(QStringLiteral("pair.wav"), 2, {100, 300, -100, -300});
    const std::vector<uint8_t> before = readAll(path.toStdString());

    drop(pair, 2); // No
    EXPECT_EQ(readAll(path.toStdString()), before);
    prompter.answers.push_back(MessageResult::Yes);
    drop(pair, 2);

    // One question per drop; the first, with no answer queued, counted as No.
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("Mix them to mono into track 2")));
    const runtest::Samples back = onDisk(2);
    // The mix is the mean of both channels: (100 + 300) / 2 = 200 and (-100 - 300) / 2 = -200. The
    // sound has two frames, so frame 3 keeps what was recorded.
    EXPECT_EQ(back.at(1, 2), 200);
    EXPECT_EQ(back.at(2, 2), -200);
    EXPECT_EQ(back.at(3, 2), samples.at(3, 2));
}

TEST_F(TrackSoundFiles, TheContextMenuExportsTheTracksThatPlay)
{
    openRecording(3, 3000);
    const QString folder = file(QStringLiteral("stems"));
    QDir().mkpath(folder);
    // The folder and the type of this choice count; the file names come from the recording and the
    // track numbers.
    browser.results.push_back(ScriptedFileBrowser::chosen(folder + QStringLiteral("/any.flac")));

    // Track 3 is the one openRecording set not to play, so its own menu exports just the other
    // two.
    pickFromMenu(3, QStringLiteral("Export all tracks"));

    EXPECT_EQ(status(), QStringLiteral("Export Completed"));
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files),
        (QStringList {QStringLiteral("song-track1.flac"), QStringLiteral("song-track2.flac")}));
    std::string error;
    auto reader = SoundFileReader::open(folder.toStdString() + "/song-track2.flac", 0, error);
    ASSERT_TRUE(reader) << error;
    std::vector<int16_t> back(3000);
    ASSERT_EQ(reader->readFrames(back.data(), 3000), 3000u);
    for (int64_t f = 1; f <= 3000; ++f) {
        ASSERT_EQ(back[size_t(f - 1)], samples.at(f, 2)) << f;
    }
    EXPECT_TRUE(enabled.at(QStringLiteral("Import into track 3…")));
}

TEST_F(TrackSoundFiles, AProtectedRecordingOffersNoImport)
{
    openRecording(2, 100);
    click("ProtectTab");
    ASSERT_TRUE(engine().ProtectTab());

    pickFromMenu(1, QStringLiteral("Import into track 1"));

    EXPECT_FALSE(enabled.at(QStringLiteral("Import into track 1…")));
    // The last thing asked of the file browser was not a sound; back() needs a non-empty list, so
    // emptiness is tested first.
    EXPECT_TRUE(browser.asked.empty() || std::string(browser.asked.back()) != "sound");
}

// A run marks the sound devices busy while it lasts; after it, whichever kind it was, the column's
// menu opens and a dropped sound goes in again.
TEST_F(TrackSoundFiles, TheMenuAndDropWorkAgainAfterEveryKindOfRun)
{
    struct Case
    {
        const char *name;
        bool rec;
        bool fullDuplex;
    };
    const Case cases[]
        = {{"playback", false, true}, {"overdub", true, true}, {"plain recording", true, false}};
    runtest::VirtualCard card(
        {{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}, {"TAMRIX_VIRTUAL_SPEED", "10"}});
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("False"));
    openRecording(3, 5000, card.card.get());
    const QString tone = sound(QStringLiteral("tone.wav"), 1, std::vector<int16_t>(100, 77));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        state.FullDuplex = c.fullDuplex;
        if (!c.fullDuplex) {
            prompter.answers.push_back(MessageResult::Yes); // record over the other tracks
        }
        if (c.rec) {
            click("chRecord", 3);
            click("RecordSelect");
            // The click on Play returns when the run is over, so the stop has to be queued
            // beforehand. Playback gets none, as it ends by itself.
            QTimer::singleShot(std::chrono::milliseconds(200), window.get(),
                               [this] { click("Stopp"); });
        }
        click("Play");
        ASSERT_TRUE(engine().Stopped());

        // Emptied so that entries found afterwards prove the menu opened in this round; the text
        // asked for matches nothing, so no action runs.
        enabled.clear();
        pickFromMenu(1, QStringLiteral("no such entry"));
        // Lets the picking callback fire here if no menu loop has run it.
        QCoreApplication::processEvents();
        EXPECT_FALSE(enabled.empty()) << "the menu did not open";
        drop(tone, 1);
        EXPECT_EQ(status(), QStringLiteral("Import Completed"));
        EXPECT_EQ(onDisk(3).at(1, 1), 77);
    }
}

} // namespace
} // namespace shelltest
