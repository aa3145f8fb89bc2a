/*
 * Takes the writer's lock on a recording and, for an existing one, finishes interrupted journal
 * work before the caller goes on.
 */
#include "cli/WriterLock.h"

#include "cli/CliError.h"
#include "cli/RecordingFile.h"
#include "engine/undo/UndoJournal.h"

#include <iostream>

std::unique_ptr<RecordingLock> lockNewName(const std::string &path)
{
    std::string refusal;
    std::unique_ptr<RecordingLock> lock = RecordingLock::take(path, refusal);
    if (!lock) {
        throw failure(refusal);
    }
    return lock;
}

std::unique_ptr<RecordingLock> lockForWriting(const std::string &path)
{
    requireRegularFile(path);
    std::unique_ptr<RecordingLock> lock = lockNewName(path);
    // Recovery may change files, so it runs only once the lock is held.
    for (const std::string &note : UndoJournal(path).recover()) {
        std::cout << note << std::endl;
    }
    return lock;
}
