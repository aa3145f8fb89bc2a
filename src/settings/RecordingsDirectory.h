#pragma once

#include <QString>

// Where the program keeps its recordings. The folder of the executable holds "recordings" when it
// can be written (a program unpacked or built in the user's own folders); an installed program's
// folder cannot, and then the per-user data folder takes its place.

struct ProgramDirectories
{
    // The folder that holds "recordings", without a trailing separator: the executable's folder
    // or the per-user data folder.
    QString program;
    // Its "recordings" folder, ending with '/'. Created when possible; an error leaves the path
    // as it is, and New and Open try to create it again. It is also where the file browser first
    // looks.
    QString recordings;
};

// Decides between the two folders and creates "recordings" in the one chosen.
ProgramDirectories prepareProgramDirectories(const QString &executableDirectory,
                                             const QString &userDataDirectory);

// The same for the running program: QCoreApplication::applicationDirPath() and the writable
// QStandardPaths::AppDataLocation. Needs a QCoreApplication with its names set.
ProgramDirectories prepareProgramDirectories();

// Creates the directory (and its parents) unless it exists. Returns whether it exists afterwards.
bool ensureDirectory(const QString &path);
