// The file questions of sound files in and out, on the toolkit's own file dialog: the file
// browser dialog knows recordings and the mixdown, not folders of sound files.

#include "shell/DialogFileBrowser.h"

#include "soundfile/SoundFileType.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace {

FileBrowserResult chosen(const QString &path)
{
    FileBrowserResult result;
    if (path.isEmpty()) {
        return result;
    }
    result.Cancel = false;
    result.Filename = QFileInfo(path).fileName();
    result.Dirname = QFileInfo(path).absolutePath();
    return result;
}

// One filter per type this build writes (or reads), "WAV (*.wav)".
QStringList typeFilters(bool writing)
{
    QStringList filters;
    for (const SoundFileTypeSupport &support : soundFileTypeSupport()) {
        if (writing ? support.writes : support.reads) {
            filters << QStringLiteral("%1 (*.%2)")
                           .arg(QLatin1String(support.name), QLatin1String(support.extension));
        }
    }
    return filters;
}

} // namespace

FileBrowserResult DialogFileBrowser::ShowSoundFile(QWidget *parent, const QString &caption)
{
    QStringList patterns;
    for (const SoundFileTypeSupport &support : soundFileTypeSupport()) {
        patterns << QStringLiteral("*.") + QLatin1String(support.extension);
    }
    // libsndfile reads more types than it is asked to write (AIFF, CAF, ...), so any file goes.
    const QString filter
        = QStringLiteral("Sound files (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
    return chosen(QFileDialog::getOpenFileName(parent, caption, m_programDirectory, filter));
}

FileBrowserResult DialogFileBrowser::ShowExport(QWidget *parent, const QString &caption,
                                                const QString &suggested)
{
    const QStringList filters = typeFilters(true);
    QString selected = filters.value(0);
    QString path = QFileDialog::getSaveFileName(parent, caption, suggested,
                                                filters.join(QStringLiteral(";;")), &selected);
    // A name typed without an extension takes the type chosen in the list.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
        const qsizetype star = selected.indexOf(QLatin1String("*."));
        path += selected.mid(star + 1).chopped(1);
    }
    return chosen(path);
}
