#include "dialogs/WaveformSummaryCache.h"

#include "dialogs/WaveformSummaryFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace WaveformSummaryCache {

QString defaultFolder()
{
    // The generic location: the per-application one repeats the name when organisation and
    // application are both "Tamrix". Summaries left in that older folder are simply not found.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Tamrix/waveforms"));
}

QString fileFor(const QString &folder, const std::string &canonicalPath)
{
    // Hashing gives a name of fixed length without separators, whatever the path contains. Only 32
    // hex digits, half the digest, are used; should two paths share them, the path stored in the
    // file tells them apart.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(canonicalPath),
                                                       QCryptographicHash::Sha256);
    return QDir(folder).filePath(QString::fromLatin1(digest.toHex().left(32))
                                 + QStringLiteral(".summary"));
}

bool load(const QString &file, const SummaryKey &key, const RecordingLayout &layout,
          WaveformSummary &summary)
{
    return WaveformSummaryFile::load(QFile::encodeName(file).toStdString(), key, layout, summary);
}

bool save(const QString &file, const SummaryKey &key, const WaveformSummary &summary)
{
    return QDir().mkpath(QFileInfo(file).absolutePath())
        && WaveformSummaryFile::save(QFile::encodeName(file).toStdString(), key, summary);
}

} // namespace WaveformSummaryCache
