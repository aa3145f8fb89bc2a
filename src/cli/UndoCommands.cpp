// undo, redo and history: the steps kept in a recording's undo journal.

#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/RecordingFile.h"
#include "cli/WriterLock.h"
#include "engine/undo/UndoJournal.h"

#include <cstdio>
#include <ctime>
#include <iostream>

namespace {

std::string localTime(int64_t seconds)
{
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local {};
    localtime_r(&t, &local);
    // Room for the 19 characters of a date with a four-digit year and the closing null.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string mebibytes(int64_t bytes)
{
    char text[32];
    // 1 << 20 is 1048576, so 1572864 bytes give 1.5 MiB.
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1 << 20));
    return text;
}

// Returns only when the step was taken back or done again; a refusal by the journal is thrown with
// its message. A redo ignores keepRedo.
void takeBack(UndoJournal &journal, bool isUndo, bool keepRedo, const std::string &path)
{
    std::string error;
    bool noRoomForRedo = false;
    if (!isUndo) {
        if (!journal.redo(error)) {
            throw failure(error);
        }
    } else if (!keepRedo) {
        if (!journal.undoWithoutRedo(error)) {
            throw failure(error);
        }
    } else if (!journal.undo(error, &noRoomForRedo)) {
        // Only a lack of room is helped by giving up the redo, so other errors go out without the
        // hint.
        if (noRoomForRedo) {
            error += " 'tamrix-cli undo --keep-redo off " + path
                + "' undoes it without the possibility to redo.";
        }
        throw failure(error);
    }
}

int takeBackCommand(const CommandLine &line, bool isUndo)
{
    expectPositionals(line, {"FILE"});
    if (isUndo) {
        allowOptions(line, {"keep-redo"});
    } else {
        allowOptions(line, {});
    }
    // Redo allows no options, so its keepRedo stays true and the note about not redoing is not
    // added.
    const std::optional<std::string> keep = optionValue(line, "keep-redo");
    const bool keepRedo = !keep || parseOnOff(*keep, "keep-redo");
    const std::string &path = line.positionals[0];
    const auto lock = lockForWriting(path);
    UndoJournal journal(path);
    // Read before the journal moves, as afterwards the next step is a different one. The final
    // message relies on takeBack throwing when there is no step.
    const auto step = isUndo ? journal.nextUndo() : journal.nextRedo();
    takeBack(journal, isUndo, keepRedo, path);
    lock->follow();
    std::cout << (isUndo ? "Undone: " : "Redone: ") << step->name()
              << (keepRedo ? "" : " (it cannot be redone)") << std::endl;
    return ExitSuccess;
}

} // namespace

int undoCommand(const CommandLine &line)
{
    return takeBackCommand(line, true);
}

int redoCommand(const CommandLine &line)
{
    return takeBackCommand(line, false);
}

// Readers do not take the lock: the list is read as it stands.
int historyCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE"});
    allowOptions(line, {});
    const std::string &path = line.positionals[0];
    // Checked first, so that a wrong path is refused rather than reported as having nothing to
    // undo.
    requireRegularFile(path);
    const std::vector<UndoStep> steps = UndoJournal(path).steps();
    if (steps.empty()) {
        std::cout << "Nothing to undo or redo in " << path << "." << std::endl;
        return ExitSuccess;
    }
    std::cout << "step  side  when                 kept       what\n";
    for (const UndoStep &step : steps) {
        char number[16];
        std::snprintf(number, sizeof number, "%4d", step.number);
        char kept[16];
        // Padded to the width of the heading: 1.5 MiB takes 7 of the 10 columns and 3 spaces
        // follow.
        std::snprintf(kept, sizeof kept, "%-10s", mebibytes(step.bytes).c_str());
        std::cout << number << "  " << (step.undone ? "redo" : "undo") << "  "
                  << localTime(step.created) << "  " << kept << " " << step.name() << '\n';
    }
    std::cout << std::flush;
    return ExitSuccess;
}
