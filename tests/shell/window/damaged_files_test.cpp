// Recordings whose file is damaged or cannot be written: the window says what it found, in the
// words tamrix-cli uses, and changes nothing the user did not ask for.

#include "EngineTestSupport.h"
#include "RunTestSupport.h"
#include "ShellTestSupport.h"

#include <QLabel>
#include <QTimer>

#include <chrono>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using namespace shelltest;
using Bytes = std::vector<uint8_t>;

class DamagedFiles : public WindowFixture
{
protected:
    void TearDown() override
    {
        for (const QString &path : unwritable) {
            setImmutable(path, false);
        }
        WindowFixture::TearDown();
    }

    // A recording of `frames` frames of noise on 3 tracks, cut or padded to `length` bytes when
    // that is given.
    QString recording(const QString &name, int64_t frames, int64_t length = -1)
    {
        const QString path = file(name);
        runtest::RunHost maker;
        OvWaveMultitrack shape(maker);
        shape.setTrackRecordSetting(1, 0);
        shape.setTrackRecordSetting(2, 0);
        runtest::writeRecording(path.toStdString(), 22050, runtest::randomSamples(3, frames),
                                &shape);
        if (length >= 0) {
            EXPECT_EQ(::truncate(path.toLocal8Bit().constData(), length), 0);
        }
        return path;
    }

    void openByBrowser(const QString &path)
    {
        browser.results.push_back(ScriptedFileBrowser::chosen(path));
        tool("Open")->trigger();
    }

    // The file cannot be opened for writing by this process, root included: immutable where the
    // file system allows it, read-only by its mode for anyone else. False where neither holds.
    bool makeUnwritable(const QString &path)
    {
        if (::geteuid() == 0) {
            if (!setImmutable(path, true)) {
                return false;
            }
            unwritable.push_back(path);
        } else {
            QFile::setPermissions(path, QFileDevice::ReadOwner);
        }
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR);
        if (fd >= 0) {
            ::close(fd);
            return false;
        }
        return true;
    }

    static bool setImmutable(const QString &path, bool immutable)
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return done;
    }

    QString status() const { return control<QLabel>(QStringLiteral("lMessage"))->text(); }
    static Bytes bytes(const QString &path) { return readAll(path.toStdString()); }

    std::vector<QString> unwritable;
};

QString openError(const QString &path)
{
    return QStringLiteral("Error reading ovwavefile (") + path
        + QStringLiteral(") for one of the following reasons :-\n\n"
                         "1/. This file is not a ovwavefile (.ovw).\n"
                         "2/. The file has somehow been corrupted.\n"
                         "3/. The file was produced by a more powerful version of Tamrix (e.g. "
                         "Tamrix PRO) which supports more tracks and higher sampling rates.");
}

// A file refused at open gets the general message and, under it, what was wrong with this one.
TEST_F(DamagedFiles, ARefusedFileIsToldTheExactReasonUnderTheGeneralMessage)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> damage;
        const char *reason;
    };
    const Case cases[] = {
        {"shorter than its header",
         [](const QString &path) { ::truncate(path.toLocal8Bit().constData(), 600); },
         "it is 600 bytes long, too short for the 1354-byte header of a recording"},
        {"a rate it cannot play",
         [](const QString &path) {
             const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY);
             const int32_t rate = 96000;
             EXPECT_EQ(::pwrite(fd, &rate, sizeof rate, 24), ssize_t(sizeof rate));
             ::close(fd);
         },
         "the sample rate 96000 is not 11025, 22050, 32000, 44100 or 48000 Hz"},
    };
    load();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        const QString path = recording(QStringLiteral("bad.ovw"), 100);
        c.damage(path);
        const Bytes before = bytes(path);

        openByBrowser(path);

        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0],
                  openError(path) + QStringLiteral("\n\nWhat was found: ") + QLatin1String(c.reason)
                      + QLatin1Char('.'));
        EXPECT_EQ(window->CurrentRecording(), nullptr);
        EXPECT_EQ(bytes(path), before);
    }
}

// A recording cut short opens: a one-line note says what was found, the whole frames play, and
// the file stays as it was until the user records.
TEST_F(DamagedFiles, ARecordingCutShortOpensWithANoteAndIsNotWritten)
{
    struct Case
    {
        const char *name;
        int64_t length;
        const char *note;
    };
    const Case cases[] = {
        {"inside its last frame", 3000 + 1000 * 6 + 4,
         "cut.ovw ends 4 bytes into a frame of 6: its 1000 whole frames play, and nothing is "
         "written to it until you record."},
        {"before its first frame", 2000,
         "cut.ovw ends at byte 2000, before its sound begins at byte 3000: it opens empty, and "
         "nothing is written to it until you record."},
    };
    runtest::VirtualCard card(std::map<std::string, std::string> {{"TAMRIX_VIRTUAL_SPEED", "10"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        prompter.messages.clear();
        settings.save(SettingKeys::CurrentWavefile, QString());
        const QString path = recording(QStringLiteral("cut.ovw"), 1000, c.length);
        const Bytes before = bytes(path);
        load(card.card.get());

        openByBrowser(path);

        ASSERT_NE(window->CurrentRecording(), nullptr);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0], QLatin1String(c.note));
        EXPECT_EQ(prompter.icons[0], Prompter::Icon::Information);
        click("Play");
        EXPECT_EQ(status(), QStringLiteral("Playback Completed"));
        EXPECT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(bytes(path), before);
    }
}

// The tempo kept beside a recording opens with it; a damaged tempo file is told once, with the
// recording's other notes, and left as it is, and the recording opens without a tempo.
TEST_F(DamagedFiles, ADamagedTempoFileIsToldOnceAndLeftAsItIs)
{
    const QString path = recording(QStringLiteral("song.ovw"), 1000);
    const std::string side = path.toStdString() + ".tempo";
    std::string error;
    ASSERT_TRUE(writeTempo(path.toStdString(), Tempo {9050, 7}, error)) << error;
    load();
    openByBrowser(path);
    ASSERT_NE(window->CurrentRecording(), nullptr);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(engine().RecordingTempo(), (Tempo {9050, 7}));

    const Bytes damaged {'b', 'e', 'a', 't', 's', '\n'};
    writeAll(side, damaged);
    window.reset();
    settings.save(SettingKeys::CurrentWavefile, QString());
    load();
    openByBrowser(path);
    ASSERT_NE(window->CurrentRecording(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0],
              QStringLiteral("The tempo file ") + QString::fromStdString(side)
                  + QStringLiteral(" is damaged and is left as it is: the recording has no tempo "
                                   "until one is set again."));
    EXPECT_EQ(engine().RecordingTempo(), std::nullopt);
    EXPECT_EQ(readAll(side), damaged);
}

// A recording this program cannot write opens protected, with a note, so that nothing offers to
// change it.
TEST_F(DamagedFiles, AnUnwritableRecordingOpensProtectedWithANote)
{
    const QString path = recording(QStringLiteral("ro.ovw"), 1000);
    if (!makeUnwritable(path)) {
        GTEST_SKIP() << "no way to make a file unwritable for this process here";
    }
    const Bytes before = bytes(path);
    load();

    openByBrowser(path);

    ASSERT_NE(window->CurrentRecording(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("ro.ovw cannot be written (")))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(prompter.messages[0].endsWith(
        QStringLiteral("): it opens protected, to be played and mixed only.")))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(engine().ProtectTab());
    EXPECT_EQ(control(QStringLiteral("ProtectTab"))->value(), ZTwoWaySwitch::Off);
    EXPECT_FALSE(control(QStringLiteral("RecordSelect"))->isEnabled());
    EXPECT_FALSE(tool("Erase")->isEnabled());
    // The mix may still change for playing; the header keeps it without a word.
    click("chPlayback", 1);
    EXPECT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(bytes(path), before);
}

// A take into a recording that can no longer be written fails with one message, and the status
// line says it failed.
TEST_F(DamagedFiles, ATakeThatCannotBeWrittenIsToldOnce)
{
    struct Case
    {
        const char *name;
        int64_t frames; // 0: a new recording, recorded plainly
        const char *status;
    };
    const Case cases[] = {
        {"recording", 0, "Recording Failed"},
        {"overdub", 22050, "Editing Failed"},
    };
    runtest::VirtualCard card(
        {{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000"}, {"TAMRIX_VIRTUAL_SPEED", "10"}});
    settings.save(SettingKeys::DelayedRecording, QStringLiteral("False"));
    settings.save(SettingKeys::SafeRecord, QStringLiteral("True"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        prompter.messages.clear();
        const QString path
            = recording(QString::fromLatin1(c.name) + QStringLiteral(".ovw"), c.frames);
        settings.save(SettingKeys::CurrentWavefile, path);
        load(card.card.get());
        click("chRecord", 3);
        if (!makeUnwritable(path)) {
            GTEST_SKIP() << "no way to make a file unwritable for this process here";
        }
        const Bytes before = bytes(path);
        // Should the take start after all.
        QTimer::singleShot(std::chrono::milliseconds(300), window.get(),
                           [this] { click("Stopp"); });
        click("RecordSelect");
        click("Play");

        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(
            prompter.messages[0].startsWith(QStringLiteral("Cannot open the recording file ")))
            << prompter.messages[0].toStdString();
        EXPECT_EQ(status(), QLatin1String(c.status));
        EXPECT_EQ(control("chRecord", 3)->value(), ZTwoWaySwitch::On);
        EXPECT_EQ(bytes(path), before);
    }
}

} // namespace
