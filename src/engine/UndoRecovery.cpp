// What a killed program left in the journal, finished on the next open.

#include "engine/UndoJournal.h"

#include "engine/PosixFile.h"

#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Leftover
{
    int number = 0;
    std::string suffix;
};

std::vector<Leftover> filesOf(const std::string &folder)
{
    std::vector<Leftover> found;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent *entry = ::readdir(dir)) {
        int number = 0;
        char suffix[8] = {};
        if (std::sscanf(entry->d_name, "%6d.%6s", &number, suffix) == 2 && number > 0) {
            found.push_back({number, suffix});
        }
    }
    ::closedir(dir);
    return found;
}

bool exists(const std::string &path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::vector<std::string> UndoJournal::recover()
{
    std::vector<std::string> notes;
    for (const Leftover &file : filesOf(folder_)) {
        if (file.suffix == "toredo" || file.suffix == "toundo") {
            recoverSwap(file.number, file.suffix == "toredo", notes);
        } else if (file.suffix == "noredo") {
            recoverWithoutRedo(file.number, notes);
        }
    }
    // An undo or redo that waits for room: the steps stay as they are until it is finished.
    if (!unfinishedSwap().empty()) {
        return notes;
    }
    for (const Leftover &file : filesOf(folder_)) {
        if (file.suffix != "undo" && file.suffix != "redo") {
            continue;
        }
        const std::string path = pathOf(file.number, file.suffix.c_str());
        const ImageScan quick = scanImage(path, false);
        if (quick.state == ImageScan::State::Complete) {
            continue;
        }
        const ImageScan scan = scanImage(path);
        const UndoStep step {file.number,       scan.info.kind,        scan.info.tracks,
                             scan.info.created, file.suffix == "redo", 0};
        // Only the newest step can have been cut off by a crash, and only while it was written.
        if (scan.state == ImageScan::State::Unended && !step.undone && !keepsWholeFile(step.kind)
            && file.number == nextUndo().value_or(UndoStep {}).number) {
            endInterrupted(step, scan, notes);
        } else {
            notes.push_back(
                setAside("step " + std::to_string(file.number) + ": "
                         + (scan.problem.empty() ? "it was never closed" : scan.problem)));
            return notes;
        }
    }
    // An erase cut off between moving the recording aside and making the empty one.
    if (const auto step = nextUndo(); step && keepsWholeFile(step->kind) && !exists(recording_)
        && exists(pathOf(step->number, "file"))) {
        ::rename(pathOf(step->number, "file").c_str(), recording_.c_str());
        ::unlink(pathOf(step->number, "undo").c_str());
        notes.push_back(
            (step->kind == StepKind::Replace ? "A new recording made over " : "An erase of ")
            + recording_ + " was cut off; the recording is back as it was before it.");
    }
    return notes;
}

// The take was cut off (the program was killed or the machine stopped): everything journaled
// up to its last whole record stands, and the step ends with the recording as it is now.
void UndoJournal::endInterrupted(const UndoStep &step, const ImageScan &scan,
                                 std::vector<std::string> &notes)
{
    PosixFile file = PosixFile::openForReading(recording_);
    ImageEnd now;
    ImageWriter writer;
    const std::string path = pathOf(step.number, "undo");
    if (!file.isOpen() || !currentState(file.fd(), now)
        || !writer.reopen(path, scan.validEnd, static_cast<uint32_t>(scan.records.size()))
        || !writer.finish(now)) {
        notes.push_back(setAside("step " + std::to_string(step.number)
                                 + ": the interrupted step could not be closed"));
        return;
    }
    notes.push_back("The " + step.name()
                    + " was cut off; what it recorded is kept, and it can "
                      "be undone.");
}

// A swap cut off: unfinished, it is dropped (nothing of the recording had moved yet); finished,
// the image it replaces is applied again, which gives the same bytes however far it had got.
void UndoJournal::recoverSwap(int number, bool toRedo, std::vector<std::string> &notes)
{
    const std::string swapPath = pathOf(number, toRedo ? "toredo" : "toundo");
    const std::string oldPath = pathOf(number, toRedo ? "undo" : "redo");
    const ImageScan swapScan = scanImage(swapPath);
    if (swapScan.state != ImageScan::State::Complete) {
        ::unlink(swapPath.c_str());
        return;
    }
    UndoStep step {number, swapScan.info.kind, swapScan.info.tracks, swapScan.info.created, !toRedo,
                   0};
    if (exists(oldPath)) {
        if (keepsWholeFile(step.kind)) {
            struct stat st
            {
            };
            const bool exchanged
                = ::stat(recording_.c_str(), &st) == 0 && st.st_ino == swapScan.info.inode;
            if (!exchanged && !exchangeFiles(pathOf(number, "file"))) {
                notes.push_back(setAside("step " + std::to_string(number)
                                         + ": an undo or redo of it could not be finished"));
                return;
            }
        } else if (!finishOrTakeBack(step, swapScan, notes)) {
            return;
        }
    }
    finishSwap(step);
    notes.push_back(std::string(toRedo ? "The undo" : "The redo") + " of the " + step.name()
                    + " was cut off and has now been finished.");
}

// Forward when there is room for it, else back to the state before the undo or redo, which the
// swap image holds whole; when neither can be done for lack of room the journal waits as it is,
// as it can still be finished. True when the swap is to be finished as usual.
bool UndoJournal::finishOrTakeBack(const UndoStep &step, const ImageScan &swapScan,
                                   std::vector<std::string> &notes)
{
    const bool toRedo = !step.undone;
    const std::string swapPath = pathOf(step.number, toRedo ? "toredo" : "toundo");
    const std::string oldPath = pathOf(step.number, toRedo ? "undo" : "redo");
    const ImageScan oldScan = scanImage(oldPath);
    std::string cause = oldScan.problem;
    if (oldScan.state == ImageScan::State::Complete && applyWithRoom(oldPath, oldScan, cause)) {
        return true;
    }
    const bool forRoom = oldScan.state == ImageScan::State::Complete && isRoomError(errno);
    const std::string what
        = std::string(toRedo ? "The undo" : "The redo") + " of the " + step.name() + " was cut off";
    std::string backCause;
    if (applyWithRoom(swapPath, swapScan, backCause)) {
        ::unlink(swapPath.c_str());
        syncFolder(folder_);
        if (oldScan.state != ImageScan::State::Complete) {
            notes.push_back(setAside("step " + std::to_string(step.number) + ": " + cause));
        } else {
            notes.push_back(what + " and could not be finished (" + cause
                            + "); the recording is back as it was before it.");
        }
        return false;
    }
    if (forRoom || isRoomError(errno)) {
        notes.push_back(what + " and cannot be finished now: " + cause
                        + ". The recording is held between its two states and the undo journal "
                          "is kept as it is: make room and open the recording again.");
        return false;
    }
    notes.push_back(setAside("step " + std::to_string(step.number)
                                 + ": an undo or redo of it could not be finished",
                             true));
    return false;
}

// An undo that keeps no redo: its image is applied again, however far it had got, and goes.
void UndoJournal::recoverWithoutRedo(int number, std::vector<std::string> &notes)
{
    const std::string path = pathOf(number, "noredo");
    const ImageScan scan = scanImage(path);
    const UndoStep step {number, scan.info.kind, scan.info.tracks, scan.info.created, false, 0};
    std::string cause = scan.problem;
    if (scan.state == ImageScan::State::Complete && applyWithRoom(path, scan, cause)) {
        ::unlink(path.c_str());
        syncFolder(folder_);
        notes.push_back("The undo of the " + step.name()
                        + " was cut off and has now been finished.");
        return;
    }
    if (scan.state == ImageScan::State::Complete && isRoomError(errno)) {
        notes.push_back("The undo of the " + step.name()
                        + " was cut off and cannot be finished now: " + cause
                        + ". The undo journal is kept as it is: make room and open the recording "
                          "again.");
        return;
    }
    notes.push_back(setAside("step " + std::to_string(number) + ": " + cause, true));
}

std::string UndoJournal::unfinishedSwap() const
{
    for (const Leftover &file : filesOf(folder_)) {
        if (file.suffix == "toredo" || file.suffix == "toundo" || file.suffix == "noredo") {
            return "holds an undo or redo of step " + std::to_string(file.number)
                + " that could not be finished for lack of room; make room and open the "
                  "recording again";
        }
    }
    return {};
}
