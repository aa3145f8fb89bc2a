// Starts the real program under Xvfb on the virtual sound card with a recording to reopen, lets it
// play, open its secondary windows, and keeps the pictures it saves as artefacts of the test run.

#include "RunTestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Four tracks of sine waves at different levels, so the meters show something while it plays.
runtest::Samples sines(int64_t frames, int rate)
{
    // Samples are interleaved, one value per track for each frame. The buffer is sized up front
    // because the loop writes by index: track 2 of frame 10 lands at 10 * 4 + 2 = 42.
    runtest::Samples samples {4, std::vector<int16_t>(size_t(frames * 4))};
    for (int64_t frame = 0; frame < frames; ++frame) {
        for (int track = 0; track < 4; ++track) {
            // Each track peaks at half the level of the one before: 30000, 15000, 7500 and 3750.
            // The loudest stays below 32767, so the cast to int16_t below cannot overflow.
            const double level = 30000.0 / (1 << track);
            const double hz = 220.0 * (track + 1);
            samples.data[size_t(frame * 4 + track)]
                = int16_t(level * std::sin(2 * M_PI * hz * double(frame) / rate));
        }
    }
    return samples;
}

TEST(SmokeTest, TheProgramStartsReopensItsRecordingPlaysAndSavesAPictureOfItsWindow)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString recording = folder.filePath(QStringLiteral("SmokeTestSession.ovw"));
    {
        // The engine and its host live in this block so that they are destroyed before the program
        // opens the same file.
        runtest::RunHost host;
        OvWaveMultitrack engine(host);
        engine.setTitle("Smoke Test Session");
        for (int track = 1; track <= 4; ++track) {
            engine.setTrackRecordSetting(track, 0);
            engine.setTrackPlaybackSetting(track, -1);
            // Gives the tracks different mixer settings: pans of -12, 0, 12 and 24, and volumes of
            // 16, 32, 48 and 64.
            engine.setTrackPlaybackPan(track, (track - 2) * 12);
            engine.setTrackPlaybackVolume(track, 16 * track);
        }
        // 22050 * 20 frames at 22050 Hz is twenty seconds of sound.
        runtest::writeRecording(recording.toStdString(), 22050, sines(22050 * 20, 22050), &engine);
    }
    const QString config = folder.filePath(QStringLiteral("config"));
    {
        // QSettings writes its values out at the latest when it is destroyed, so the block must
        // end before the program starts. The path fits XDG_CONFIG_HOME below, under which Qt looks
        // for its settings on Unix.
        QSettings seed(config + QStringLiteral("/Tamrix/Tamrix.conf"), QSettings::IniFormat);
        seed.setValue(QStringLiteral("Options/Initialise"), QStringLiteral("Yes"));
        seed.setValue(QStringLiteral("Wavefile/Current"), recording);
        seed.setValue(QStringLiteral("Current/DelayedRecording"), QStringLiteral("False"));
        seed.setValue(QStringLiteral("Current/SafeRecord"), QStringLiteral("True"));
        seed.setValue(QStringLiteral("Current/PlaybackMeters"), QStringLiteral("True"));
    }
    QDir().mkpath(QStringLiteral(SMOKE_ARTEFACTS));
    const QString picture = QStringLiteral(SMOKE_ARTEFACTS "/screenshot-main.png");
    const QStringList secondary {QStringLiteral("waveform"), QStringLiteral("options"),
                                 QStringLiteral("soundcard"), QStringLiteral("about"),
                                 QStringLiteral("help")};
    auto secondaryPicture = [](const QString &name) {
        return QStringLiteral(SMOKE_ARTEFACTS "/screenshot-") + name + QStringLiteral(".png");
    };
    // The artefact folder outlasts the temporary one. A picture left by an earlier run would
    // satisfy the checks at the end even if this run saved none.
    QFile::remove(picture);
    for (const QString &name : secondary) {
        QFile::remove(secondaryPicture(name));
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test process may itself run on another platform plugin, such as offscreen. Without this
    // the child would inherit that choice and not draw on the Xvfb display.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("TAMRIX_AUDIO"), QStringLiteral("virtual"));
    environment.insert(QStringLiteral("TAMRIX_VIRTUAL_INPUT"), QStringLiteral("silence"));
    environment.insert(QStringLiteral("TAMRIX_SMOKE_SCREENSHOT"), picture);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // With -a, xvfb-run looks for a free display number, so runs side by side do not collide; -s
    // hands the screen size to the server.
    program.start(QStringLiteral(XVFB_RUN),
                  {QStringLiteral("-a"), QStringLiteral("-s"),
                   QStringLiteral("-screen 0 1024x768x24"), QStringLiteral(TAMRIX_PROGRAM)});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Nothing here tells the program to quit. It has ninety seconds to end on its own, and the
    // pictures are read only after that.
    ASSERT_TRUE(program.waitForFinished(90000)) << "the program did not end by itself";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // xvfb-run returns the exit code of the command it ran, so a failure in the program shows up
    // here.
    EXPECT_EQ(program.exitCode(), 0);

    const QImage image(picture);
    ASSERT_FALSE(image.isNull()) << picture.toStdString();
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(640, 480));
    // Each secondary window opened from the toolbar or the logo was there to be pictured.
    for (const QString &name : secondary) {
        EXPECT_FALSE(QImage(secondaryPicture(name)).isNull()) << name.toStdString();
    }
    // The run rewrote nothing it should not have: the recording still opens.
    runtest::RunHost host;
    OvWaveMultitrack reopened(host);
    // A new engine has to take everything from the disk. The count starts at 0, so the 4 expected
    // below must come from the header.
    reopened.setRecordingFileName(recording.toStdString());
    int32_t tracks = 0;
    EXPECT_TRUE(reopened.ValidateHeader(tracks));
    EXPECT_EQ(tracks, 4);
}

} // namespace
