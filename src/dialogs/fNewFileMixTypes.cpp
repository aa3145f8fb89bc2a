/*
 * Builds one line of help text by collecting, in table order, the extensions of the types marked
 * as writable and joining them with commas.
 */
#include "dialogs/fNewFileMixTypes.h"

#include "soundfile/SoundFileType.h"

#include <QStringList>

QString mixdownTypesText()
{
    QStringList extensions;
    for (const SoundFileTypeSupport &support : soundFileTypeSupport()) {
        if (support.writes) {
            extensions << QLatin1Char('.') + QLatin1String(support.extension);
        }
    }
    return QStringLiteral("Name ending %1: that type. Any other name: raw PCM.")
        .arg(extensions.join(QStringLiteral(", ")));
}
