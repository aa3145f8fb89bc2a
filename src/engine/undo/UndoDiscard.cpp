// A journal given up whole: a new recording made in the place of one that had it.

#include "engine/undo/UndoJournal.h"

#include "engine/format/PosixFile.h"

#include <filesystem>

void UndoJournal::discard(const std::string &recording)
{
    // A journal folder that is a link is removed as a link: what it points to is not ours.
    std::error_code ignored;
    std::filesystem::remove_all(folderOf(recording), ignored);
    // Made durable, or a crash could bring the old steps back to the new recording.
    const std::filesystem::path parent = std::filesystem::path(recording).parent_path();
    syncFolder(parent.empty() ? "." : parent.string());
}
