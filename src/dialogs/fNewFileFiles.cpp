/*
 * Finds the files of one folder and puts what their headers say into words for the list, the tool
 * tip and the overwrite question. PatternFileList yields bare names, and the functions taking a
 * folder and a name join the two again before they touch the disk. describeFile borrows a scratch
 * engine object from its caller, so one object can serve a whole folder, while fileHoverText and
 * replacedFileText each create their own. Those two also validate the header before loading it,
 * which describeFile does not, so a file can show details in the list and still be reported as
 * unusable in the tip.
 */
#include "dialogs/fNewFileFiles.h"

#include "dialogs/fNewFileNames.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/TimeText.h"
#include "util/OvGen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString noDetail = QStringLiteral(" - ");

// Joins folder and name in the platform's file name encoding, which is what the engine's byte
// strings need; plain UTF-8 could miss the file where the two differ.
std::string nativePath(const QString &folder, const QString &name)
{
    return QFile::encodeName(OvGen::PathSlash(folder) + name).toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Steps at 1024 and 1048576 bytes: 1023 gives "1023 bytes" and 1536 gives 1536 / 1024, "1.5 KiB".
// MiB is the largest unit, however big the file.
QString sizeText(qint64 bytes)
{
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" bytes");
    }
    if (bytes < 1024 * 1024) {
        return QString::number(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KiB");
    }
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MiB");
}

} // namespace

bool PatternFileList::setPath(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        return false;
    }
    // Stored absolute and clean, the same form DirectoryList uses, because directoryChanged
    // compares the two paths as text.
    m_path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return true;
}

QStringList PatternFileList::files() const
{
    // Without a folder the answer is an empty list; QDir would take an empty path as the working
    // directory.
    if (m_path.isEmpty()) {
        return {};
    }
    // A wildcard of "*.*" stands for every file, as it always has in this program; QDir would
    // take it literally and leave out names without a dot.
    const QString filter = m_pattern == QLatin1String("*.*") ? QStringLiteral("*") : m_pattern;
    QDir dir(m_path, filter, QDir::Name | QDir::IgnoreCase, QDir::Files);
    return dir.entryList();
}

bool isRecordingName(const QString &name)
{
    return OvGen::ParseExt(name) == QLatin1String("ovw");
}

FileEntry describeFile(OvWaveMultitrack &scratch, const QString &folder, const QString &name)
{
    FileEntry entry;
    entry.key = name;
    if (!isRecordingName(name)) {
        entry.text = name;
        // One blank for each of the five details, so this entry has as many as a recording whose
        // header was read.
        entry.details = QStringList(5, noDetail);
        return entry;
    }
    entry.icon = FileEntry::Recording;
    entry.text = OvGen::ParsePrefix(name);
    scratch.setRecordingFileName(nativePath(folder, name));
    if (!scratch.LoadWaveFileHeader(0)) {
        entry.details = QStringList(5, noDetail);
        return entry;
    }
    entry.details = {DateTextFromSerial(scratch.DateCreated()),
                     QString::number(scratch.NoOfTracks()), QString::number(scratch.SampleRate()),
                     scratch.ProtectTab() ? QStringLiteral("True") : QStringLiteral("False"),
                     fromUtf8(scratch.Author())};
    return entry;
}

QString fileHoverText(EngineHost &host, const QString &folder, const QString &name)
{
    if (!isRecordingName(name)) {
        return QStringLiteral("Not a Ov Wave file");
    }
    OvWaveMultitrack recording(host);
    recording.setRecordingFileName(nativePath(folder, name));
    int32_t tracks = 0;
    // The header is loaded only once it has validated; failing either step gives the same message.
    if (!recording.ValidateHeader(tracks) || !recording.LoadWaveFileHeader(0)) {
        return QStringLiteral("Old version of, or corrupted, Ov Wave file");
    }
    return QStringLiteral("Created: ") + DateTextFromSerial(recording.DateCreated())
        + QStringLiteral(", ") + QString::number(recording.NoOfTracks())
        + QStringLiteral(" Tracks, ") + QString::number(recording.SampleRate())
        + QStringLiteral("Hz, ")
        + (recording.ProtectTab() ? QStringLiteral("Protected") : QStringLiteral("Recordable"))
        + QStringLiteral(", Author: ") + fromUtf8(recording.Author());
}

QString replacedFileText(EngineHost &host, const QString &folder, const QString &name,
                         bool undoable)
{
    // Taken before the header is tried, since both answers below quote it.
    const qint64 bytes = QFileInfo(OvGen::PathSlash(folder) + name).size();
    OvWaveMultitrack recording(host);
    recording.setRecordingFileName(nativePath(folder, name));
    int32_t tracks = 0;
    QString held;
    // ValidateHeader fills in the track count. A file that fails either call, or has no tracks, is
    // described by its size alone.
    if (recording.ValidateHeader(tracks) && recording.LoadWaveFileHeader(0) && tracks > 0) {
        const auto frames = static_cast<int64_t>(recording.FileSizeInSamples());
        held = QStringLiteral("It holds a recording of ")
            + QString::fromStdString(formatMinsSecsHundredths(frames, recording.SampleRate()))
            + QStringLiteral(" on ") + QString::number(tracks) + QStringLiteral(" tracks (")
            + sizeText(bytes) + QStringLiteral(").");
    } else {
        held = QStringLiteral("It holds ") + sizeText(bytes)
            + QStringLiteral(" and is not a recording that can be opened.");
    }
    return held + QLatin1Char('\n')
        + (undoable ? QStringLiteral("Overwriting it can be undone: Undo (Ctrl+Z) brings it back.")
                    : QStringLiteral("The undo budget in Options is Off, so overwriting it cannot "
                                     "be undone."));
}
