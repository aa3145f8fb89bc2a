/*
 * Chooses the folder for the recordings by trying the executable's folder first and the per-user
 * data folder second. Trying a candidate creates its recordings folder where possible, so the
 * choice itself changes the disk.
 */
#include "settings/RecordingsDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr QLatin1StringView Recordings("recordings");

ProgramDirectories directoriesIn(const QString &program)
{
    return {program, QDir(program).filePath(Recordings) + QLatin1Char('/')};
}

bool usableRecordingsIn(const QString &directory)
{
    // QDir takes an empty path for the current directory; without this test the recordings would
    // land wherever the program was started.
    if (directory.isEmpty())
        return false;
    const QString recordings = QDir(directory).filePath(Recordings);
    // Existence is not enough: an installed program's folder may already hold a recordings folder
    // that this user cannot write.
    return ensureDirectory(recordings) && QFileInfo(recordings).isWritable();
}

} // namespace

bool ensureDirectory(const QString &path)
{
    // mkpath also succeeds when the path is already there, so an existing folder is no error.
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

ProgramDirectories prepareProgramDirectories(const QString &executableDirectory,
                                             const QString &userDataDirectory)
{
    const QString executable = QDir::cleanPath(executableDirectory);
    if (usableRecordingsIn(executable))
        return directoriesIn(executable);
    const QString userData = QDir::cleanPath(userDataDirectory);
    if (usableRecordingsIn(userData))
        return directoriesIn(userData);
    // Nowhere to write: keep the executable's folder, so the messages of New and Open name the
    // place a user would expect.
    return directoriesIn(executable);
}

ProgramDirectories prepareProgramDirectories()
{
    return prepareProgramDirectories(
        QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}
