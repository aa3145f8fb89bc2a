#include "shell/ControlDescriptions.h"

#include "shell/InstantHelpTexts.h"

#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>

namespace {

// What a screen reader calls each control: the words on it, short, as a person says them. The
// instant help, in the description, says what the control does.
const QHash<QString, QString> &spokenNames()
{
    static const QHash<QString, QString> names {
        {QStringLiteral("RecordSelect"), QStringLiteral("REC")},
        {QStringLiteral("Play"), QStringLiteral("PLAY")},
        {QStringLiteral("Stopp"), QStringLiteral("STOP")},
        // On while the recording may be written, like a cassette's tab that is still in place.
        {QStringLiteral("ProtectTab"), QStringLiteral("Writable (protect tab)")},
        {QStringLiteral("PositioningSwitch"), QStringLiteral("Position")},
        {QStringLiteral("DelayedRecording"), QStringLiteral("Delay")},
        {QStringLiteral("SafeRecord"), QStringLiteral("Safe record")},
        {QStringLiteral("PlaybackMeters"), QStringLiteral("Playback meters")},
        {QStringLiteral("FastMeters"), QStringLiteral("Fast meters")},
        {QStringLiteral("RecordChannels"), QStringLiteral("Record in stereo")},
        {QStringLiteral("PlaybackChannels"), QStringLiteral("Play in stereo")},
        {QStringLiteral("Position"), QStringLiteral("Start position")},
        {QStringLiteral("PositionStop"), QStringLiteral("Stop position")},
        {QStringLiteral("chRecord"), QStringLiteral("Record")},
        {QStringLiteral("chPlayback"), QStringLiteral("Playback")},
        {QStringLiteral("chMonitor"), QStringLiteral("Monitor")},
        {QStringLiteral("ChannelPan"), QStringLiteral("Pan")},
        {QStringLiteral("ChannelVolume"), QStringLiteral("Volume")},
        {QStringLiteral("ChannelMeter"), QStringLiteral("Level")},
        {QStringLiteral("TrackStrip"), QStringLiteral("Tracks")},
        {QStringLiteral("pPosition"), QStringLiteral("Status and positioning")},
        {QStringLiteral("pHelp"), QStringLiteral("Instant help")},
        {QStringLiteral("iCasette"), QStringLiteral("Cassette")},
        {QStringLiteral("iCasetteLogo"), QStringLiteral("Tamrix logo")},
        {QStringLiteral("iCassetteAndLogo"), QStringLiteral("Tamrix logo")},
    };
    return names;
}

} // namespace

void describeControls(QWidget *window)
{
    static const QRegularExpression indexed(QStringLiteral("^(.+)_(\\d+)$"));
    for (QWidget *control : window->findChildren<QWidget *>()) {
        const QString name = control->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
            continue;
        }
        const QRegularExpressionMatch match = indexed.match(name);
        const QString kind = match.hasMatch() ? match.captured(1) : name;
        const QString help = InstantHelpTexts::forControl(kind);
        // A label is read by what it shows (the title, a time, the status line); a name would
        // hide its text.
        if (qobject_cast<QLabel *>(control) != nullptr) {
            control->setAccessibleDescription(help.isEmpty() ? control->toolTip() : help);
            continue;
        }
        if (control->accessibleName().isEmpty()) {
            const QString spoken = spokenNames().value(kind);
            const QString base = !spoken.isEmpty() ? spoken
                : control->toolTip().isEmpty()     ? kind
                                                   : control->toolTip();
            control->setAccessibleName(
                match.hasMatch() ? base + QStringLiteral(", track ") + match.captured(2) : base);
        }
        if (!help.isEmpty()) {
            control->setAccessibleDescription(help);
        }
    }
}
