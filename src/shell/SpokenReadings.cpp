/*
 * Turns plain values handed in by the caller into the sentences to be spoken. Nothing is kept
 * between calls, so each reading is as fresh as the arguments given.
 */
#include "shell/SpokenReadings.h"

#include "controls/ValueTexts.h"

#include <QStringList>

namespace SpokenReadings {

QString inputLevels(bool recArmed, const std::vector<TrackLevel> &tracks)
{
    // REC is tested before the track list: with REC up the answer is the same whether or not
    // tracks are set to record.
    if (!recArmed) {
        return QStringLiteral("REC is up: no input is measured");
    }
    if (tracks.empty()) {
        return QStringLiteral("No track is set to record");
    }
    QStringList parts;
    for (const TrackLevel &level : tracks) {
        QString part = QStringLiteral("track ") + QString::number(level.track) + QLatin1Char(' ')
            + ValueTexts::peakText(level.peak, level.fullScale);
        if (level.clipped) {
            part += QStringLiteral(", clipped");
        }
        parts << part;
    }
    // Two tracks with the second clipped read as "Input level, track 1 ..., track 2 ..., clipped".
    return QStringLiteral("Input level, ") + parts.join(QStringLiteral(", "));
}

QString position(bool recordingOpen, const QString &counter, bool positioning, const QString &start,
                 const QString &stop)
{
    if (!recordingOpen) {
        return QStringLiteral("No recording open");
    }
    QString text
        = QStringLiteral("Position ") + (counter.isEmpty() ? QStringLiteral("00:00.00") : counter);
    if (positioning) {
        text += QStringLiteral(", start ") + start + QStringLiteral(", stop ") + stop;
    }
    return text;
}

} // namespace SpokenReadings
