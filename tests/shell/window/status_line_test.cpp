// The status line shows every message of the program whole, wrapped and in a smaller size where
// it must; only a file name too long for it is elided, in the middle.

#include "RunTestSupport.h"
#include "ShellTestSupport.h"
#include "shell/ShellLook.h"
#include "shell/StatusLineText.h"

#include <QFontMetrics>
#include <QLabel>

#include <vector>

namespace {

using namespace shelltest;

// Whether the label's text, laid out as QLabel draws it, lies inside the label's box.
bool drawnInside(const QLabel &label)
{
    // Word wrap is a property of the label, not part of its alignment, so it is added to the flags
    // by hand.
    const int flags = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect box = label.contentsRect();
    // The bounding rectangle is not clipped to the box, so text that needs more lines or width
    // than there is sticks out and contains() fails.
    return box.contains(QFontMetrics(label.font()).boundingRect(box, flags, label.text()));
}

// Notes what the status line showed each time it was painted, and whether it fitted then.
class PaintedTexts : public QObject
{
public:
    // The label is watched, not owned. Texts are collected from here on, so create this just
    // before the action of interest.
    explicit PaintedTexts(QLabel *label)
        : m_label(label)
    {
        label->installEventFilter(this);
    }

    struct Shown
    {
        QString text;
        bool inside;
    };
    std::vector<Shown> shown;

protected:
    // Runs before the label handles the paint event, and reads the text and font it is about to
    // draw. Returning false passes the event on, so the label still paints.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            shown.push_back({m_label->text(), drawnInside(*m_label)});
        }
        return false;
    }

private:
    QLabel *m_label;
};

class StatusLine : public WindowFixture
{
protected:
    QLabel *line() const { return control<QLabel>(QStringLiteral("lMessage")); }

    // Writes four tracks and clears the record setting of 1 and 2, so a test chooses them itself.
    // With `playback` 0 those two are not chosen for playback either, which the message about Play
    // relies on.
    QString recording(const QString &name, int32_t playback)
    {
        const QString path = file(name);
        runtest::RunHost maker;
        OvWaveMultitrack engine(maker);
        for (const int track : {1, 2}) {
            engine.setTrackRecordSetting(track, 0);
            engine.setTrackPlaybackSetting(track, playback);
        }
        runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(4, 2000),
                                &engine);
        return path;
    }

    void open(const QString &path)
    {
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
    }
};

TEST_F(StatusLine, TheProgramsOwnMessagesShowWhole)
{
    load();
    open(recording(QStringLiteral("s.ovw"), 0));
    struct Case
    {
        const char *message;
        std::function<void()> cause;
    };
    // The cases run in order on one window, and the clicks of the first are still in force in the
    // second. Tracks 1 and 2 fill the limit of two, so the click on track 3 brings the message.
    const Case cases[] = {
        {"No more than two tracks can be set to record at a time",
         [this] {
             click("chRecord", 1);
             click("chRecord", 2);
             click("chRecord", 3);
         }},
        {"No tracks have been selected for playback!", [this] { click("Play"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        c.cause();
        EXPECT_EQ(line()->text(), QLatin1String(c.message));
        EXPECT_TRUE(drawnInside(*line()));
        EXPECT_TRUE(line()->toolTip().isEmpty());
    }
}

// The texts the window shows in the middle of a run, in the status line's real box.
TEST_F(StatusLine, EveryMessageFitsTheBoxWithoutShortening)
{
    load();
    // Taken from the loaded window, so a change to the layout is tested too.
    const QSize box = line()->contentsRect().size();
    for (const char *message :
         {"Idle", "Playing..", "Playback Completed", "Editing Stopped", "Recording Cancelled",
          "Recording Failed", "Editing Failed", "The sound card ran late during this take.",
          "Current file erased", "No tracks have been selected for recording!",
          "No more than two tracks can be set to record at a time",
          "Tamrix is still recording/playing. Press STOP before closing Tamrix.",
          "Tamrix is still processing. Press STOP before closing Tamrix."}) {
        SCOPED_TRACE(message);
        // The message goes in as the leading part, with the file name and the ending empty, so
        // there is no name to elide and only wrapping or a smaller font can make it fit.
        const StatusLineText shown
            = fitStatusLine(QLatin1String(message), {}, {}, ShellLook::statusFont(), box);
        EXPECT_EQ(shown.text, QLatin1String(message));
        EXPECT_FALSE(shown.shortened);
        EXPECT_TRUE(fitsStatusBox(shown.text, shown.font, box));
    }
}

TEST(StatusLineText, ShortMessagesKeepTheLinesOwnSize)
{
    const QFont font = ShellLook::statusFont();
    const StatusLineText shown
        = fitStatusLine(QStringLiteral("Mixing to "), QStringLiteral("mix.pcm"),
                        QStringLiteral(" .."), font, QSize(204, 24));
    EXPECT_EQ(shown.text, QStringLiteral("Mixing to mix.pcm .."));
    // An equal point size shows that the font was not reduced for a text that already fits.
    EXPECT_EQ(shown.font.pointSizeF(), font.pointSizeF());
    EXPECT_FALSE(shown.shortened);
}

TEST(StatusLineText, ALongFileNameKeepsItsStartAndItsExtension)
{
    const QString name = QStringLiteral("a_mixdown_whose_name_goes_on_and_on_without_a_single_"
                                        "space_in_it_anywhere_at_all_final.pcm");
    const QSize box(204, 24);
    const StatusLineText shown = fitStatusLine(QStringLiteral("Mixing to "), name,
                                               QStringLiteral(" .."), ShellLook::statusFont(), box);
    // The fixed words on both sides stay whole and the cut falls within the name: "Mixing to
    // a_mix", then the ellipsis character 0x2026, then "final.pcm ..".
    EXPECT_TRUE(shown.shortened);
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Mixing to a_mix")))
        << shown.text.toStdString();
    EXPECT_TRUE(shown.text.endsWith(QStringLiteral("final.pcm .."))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QChar(0x2026))) << shown.text.toStdString();
    EXPECT_TRUE(fitsStatusBox(shown.text, shown.font, box));
}

TEST_F(StatusLine, AMixdownToALongFileNameShowsItElidedInTheMiddle)
{
    settings.save(SettingKeys::Directory, folder.path());
    load();
    // Unlike the 0 in the first test, -1 gives tracks 1 and 2 a playback setting for the mixdown
    // to use.
    open(recording(QStringLiteral("m.ovw"), -1));
    const QString name = QStringLiteral("the_mixdown_of_the_whole_evening_session_with_every_"
                                        "take_kept_in_it_end.pcm");
    browser.results.push_back(ScriptedFileBrowser::chosen(file(name)));
    // Attached after the recording is opened and before Mixdown is triggered, so the first text
    // noted belongs to the mixdown.
    PaintedTexts painted(line());
    tool("Mixdown")->trigger();

    ASSERT_FALSE(painted.shown.empty());
    // By the time trigger() returns the line already says "Mixing Completed", so the running text
    // can be checked only from what was noted as it was painted.
    const PaintedTexts::Shown &mixing = painted.shown.front();
    EXPECT_TRUE(mixing.text.startsWith(QStringLiteral("Mixing to the_mix")))
        << mixing.text.toStdString();
    EXPECT_TRUE(mixing.text.endsWith(QStringLiteral("end.pcm .."))) << mixing.text.toStdString();
    EXPECT_TRUE(mixing.inside) << mixing.text.toStdString();
    EXPECT_EQ(line()->text(), QStringLiteral("Mixing Completed"));
    EXPECT_TRUE(line()->toolTip().isEmpty());
}

} // namespace
