// What a killed program left in the journal, finished on the next open.

#include "engine/undo/UndoJournal.h"

#include "engine/format/PosixFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Leftover = UndoJournal::Entry;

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
    std::string problem;
    {
        const JournalFolder folder = JournalFolder::open(folder_, problem);
        if (!folder.isOpen()) {
            if (!problem.empty()) {
                notes.push_back(setAside(problem));
            }
            return notes;
        }
        mendRenumbering(folder);
        // An erase cut off between moving the recording aside and making the empty one.
        const auto step = newestUndo(stepsIn(folder));
        const std::string aside = step ? nameOf(step->number, "file") : std::string();
        if (step && keepsWholeFile(step->kind) && !exists(recording_) && folder.exists(aside)
            && folder.refusalOf(aside, true).empty()) {
            ::renameat(folder.fd(), aside.c_str(), AT_FDCWD, recording_.c_str());
            folder.remove(nameOf(step->number, "undo"));
            notes.push_back(
                (step->kind == StepKind::Replace ? "A new recording made over " : "An erase of ")
                + recording_ + " was cut off; the recording is back as it was before it.");
        }
    }
    OpenJournal journal;
    std::string error;
    if (!openForChange(journal, error)) {
        if (!error.empty()) {
            notes.push_back(error);
        }
        return notes;
    }
    for (const Leftover &file :
         UndoJournal::entriesOf(journal.folder, {"toredo", "toundo", "noredo"})) {
        if (file.suffix == "noredo") {
            recoverWithoutRedo(journal, file.number, notes);
        } else if (!recoverSwap(journal, file.number, file.suffix == "toredo", notes)) {
            return notes;
        }
    }
    // An undo or redo that waits for room: the steps stay as they are until it is finished.
    if (!unfinishedSwap().empty()) {
        return notes;
    }
    for (const Leftover &file : UndoJournal::entriesOf(journal.folder, {"undo", "redo"})) {
        const std::string name = nameOf(file.number, file.suffix.c_str());
        const PosixFile image = journal.folder.openFile(name, problem);
        ImageScan scan;
        if (image.isOpen() && scanImage(image.fd(), false).state == ImageScan::State::Complete) {
            continue;
        }
        if (image.isOpen()) {
            scan = scanImage(image.fd());
            problem
                = scan.problem.empty() ? imageProblem(journal, file.number, scan) : scan.problem;
        }
        const UndoStep step {file.number,       scan.info.kind,        scan.info.tracks,
                             scan.info.created, file.suffix == "redo", 0};
        // Only the newest step can have been cut off by a crash, and only while it was written.
        const bool cutOff = problem.empty() && scan.state == ImageScan::State::Unended
            && !step.undone && !keepsWholeFile(step.kind)
            && file.number == newestUndo(stepsIn(journal.folder)).value_or(UndoStep {}).number;
        if (!cutOff) {
            notes.push_back(damagedStep(file.number, problem));
            return notes;
        }
        endInterrupted(journal, step, scan, notes);
    }
    return notes;
}

// The take was cut off (the program was killed or the machine stopped): everything journaled
// up to its last whole record stands, and the step ends with the recording as it is now.
void UndoJournal::endInterrupted(const OpenJournal &journal, const UndoStep &step,
                                 const ImageScan &scan, std::vector<std::string> &notes)
{
    PosixFile file = PosixFile::openForReading(recording_);
    ImageEnd now;
    ImageWriter writer;
    std::string problem;
    PosixFile image = journal.folder.openForAppend(nameOf(step.number, "undo"), problem);
    if (!image.isOpen() || !file.isOpen() || !currentState(file.fd(), now)
        || !writer.reopen(std::move(image), scan.validEnd, uint32_t(scan.records.size()))
        || !writer.finish(now)) {
        notes.push_back(damagedStep(
            step.number, problem.empty() ? "the interrupted step could not be closed" : problem));
        return;
    }
    notes.push_back("The " + step.name()
                    + " was cut off; what it recorded is kept, and it can be undone.");
}

// A swap cut off: unfinished, it is dropped (nothing of the recording had moved yet); finished,
// the image it replaces is applied again, which gives the same bytes however far it had got. The
// swap image must be the one that image's swap makes: any other was not left by a swap, and the
// journal is set aside. False when it was.
bool UndoJournal::recoverSwap(const OpenJournal &journal, int number, bool toRedo,
                              std::vector<std::string> &notes)
{
    const JournalFolder &folder = journal.folder;
    const std::string swapName = nameOf(number, toRedo ? "toredo" : "toundo");
    const std::string oldName = nameOf(number, toRedo ? "undo" : "redo");
    std::string problem;
    const PosixFile swapFile = folder.openFile(swapName, problem);
    if (!swapFile.isOpen()) {
        notes.push_back(damagedStep(number, swapName + ": " + problem));
        return false;
    }
    const ImageScan swapScan = scanImage(swapFile.fd());
    if (swapScan.state != ImageScan::State::Complete) {
        folder.remove(swapName);
        return true;
    }
    const UndoStep step {
        number, swapScan.info.kind, swapScan.info.tracks, swapScan.info.created, !toRedo, 0};
    problem = imageProblem(journal, number, swapScan);
    if (problem.empty() && folder.exists(oldName)) {
        if (!keepsWholeFile(step.kind)) {
            // Says what it did; false when the swap is not to be finished as usual.
            problem = applyAgain(journal, step, swapScan, notes);
            if (problem == "-") {
                return false;
            }
        } else {
            problem = finishExchange(journal, step, swapScan);
        }
    }
    if (!problem.empty()) {
        notes.push_back(damagedStep(number, problem));
        return false;
    }
    finishSwap(folder, step);
    notes.push_back(std::string(toRedo ? "The undo" : "The redo") + " of the " + step.name()
                    + " was cut off and has now been finished.");
    return true;
}

std::string UndoJournal::finishExchange(const OpenJournal &journal, const UndoStep &step,
                                        const ImageScan &swapScan)
{
    struct stat st
    {
    };
    const std::string aside = nameOf(step.number, "file");
    const bool exchanged = ::stat(recording_.c_str(), &st) == 0 && st.st_ino == swapScan.info.inode;
    if (!exchanged) {
        if (const std::string refusal = journal.folder.refusalOf(aside, true); !refusal.empty()) {
            return aside + ": " + refusal;
        }
        if (!journal.folder.exchange(aside, recording_)) {
            return "an undo or redo of it could not be finished";
        }
    }
    follow(journal.folder, journal.identity);
    return {};
}

// The old image is applied again only when the swap image is its complement (the lengths
// crossed) and the recording has a length that apply can have left: forward when there is room
// for it, else back to the state before the undo or redo, which the swap image holds whole; when
// neither can be done for lack of room the journal waits as it is, as it can still be finished.
// Empty when the swap is to be finished as usual; "-" when it was handled here (notes say how);
// else why the journal is set aside.
std::string UndoJournal::applyAgain(const OpenJournal &journal, const UndoStep &step,
                                    const ImageScan &swapScan, std::vector<std::string> &notes)
{
    const bool toRedo = !step.undone;
    const std::string swapName = nameOf(step.number, toRedo ? "toredo" : "toundo");
    const std::string oldName = nameOf(step.number, toRedo ? "undo" : "redo");
    std::string problem;
    const PosixFile oldFile = journal.folder.openFile(oldName, problem);
    if (!oldFile.isOpen()) {
        return oldName + ": " + problem;
    }
    const ImageScan oldScan = scanImage(oldFile.fd());
    if (oldScan.state != ImageScan::State::Complete) {
        problem
            = oldName + ": " + (oldScan.problem.empty() ? "it was never closed" : oldScan.problem);
    } else if (const std::string shape = imageProblem(journal, step.number, oldScan);
               !shape.empty()) {
        return oldName + ": " + shape;
    }
    const int64_t length = lengthOfNamedFile(recording_);
    const bool lengthLeft = length == oldScan.end.length || length == oldScan.info.length
        || length == std::max(oldScan.end.length, oldScan.info.length);
    if (problem.empty()
        && (swapScan.info.length != oldScan.end.length || swapScan.end.length != oldScan.info.length
            || !lengthLeft)) {
        return "an undo or redo of it was left that does not belong to it";
    }
    std::string cause = problem;
    if (problem.empty() && applyWithRoom(journal.folder, oldName, oldScan, cause)) {
        return {};
    }
    const bool forRoom = problem.empty() && isRoomError(errno);
    const std::string what
        = std::string(toRedo ? "The undo" : "The redo") + " of the " + step.name() + " was cut off";
    std::string backCause;
    if (applyWithRoom(journal.folder, swapName, swapScan, backCause)) {
        journal.folder.remove(swapName);
        journal.folder.sync();
        if (!problem.empty()) {
            notes.push_back(damagedStep(step.number, cause));
        } else {
            notes.push_back(what + " and could not be finished (" + cause
                            + "); the recording is back as it was before it.");
        }
        return "-";
    }
    if (forRoom || isRoomError(errno)) {
        notes.push_back(what + " and cannot be finished now: " + cause
                        + ". The recording is held between its two states and the undo journal "
                          "is kept as it is: make room and open the recording again.");
        return "-";
    }
    notes.push_back(setAside("step " + std::to_string(step.number)
                                 + ": an undo or redo of it could not be finished",
                             true, true));
    return "-";
}

// An undo that keeps no redo: its image is applied again, however far it had got, and goes.
void UndoJournal::recoverWithoutRedo(const OpenJournal &journal, int number,
                                     std::vector<std::string> &notes)
{
    const std::string name = nameOf(number, "noredo");
    std::string cause;
    const PosixFile file = journal.folder.openFile(name, cause);
    const ImageScan scan = file.isOpen() ? scanImage(file.fd()) : ImageScan {};
    const UndoStep step {number, scan.info.kind, scan.info.tracks, scan.info.created, false, 0};
    if (file.isOpen()) {
        cause = scan.problem.empty() && scan.state == ImageScan::State::Complete
            ? imageProblem(journal, number, scan)
            : (scan.problem.empty() ? "it was never closed" : scan.problem);
    }
    if (cause.empty() && applyWithRoom(journal.folder, name, scan, cause)) {
        journal.folder.remove(name);
        journal.folder.sync();
        notes.push_back("The undo of the " + step.name()
                        + " was cut off and has now been finished.");
        return;
    }
    if (file.isOpen() && scan.state == ImageScan::State::Complete && isRoomError(errno)) {
        notes.push_back("The undo of the " + step.name()
                        + " was cut off and cannot be finished now: " + cause
                        + ". The undo journal is kept as it is: make room and open the recording "
                          "again.");
        return;
    }
    notes.push_back(setAside("step " + std::to_string(number) + ": " + cause, true, true));
}

std::string UndoJournal::unfinishedSwap() const
{
    std::string problem;
    const JournalFolder folder = JournalFolder::open(folder_, problem);
    if (!folder.isOpen()) {
        return {};
    }
    const std::vector<Leftover> left
        = UndoJournal::entriesOf(folder, {"toredo", "toundo", "noredo"});
    if (left.empty()) {
        return {};
    }
    return "holds an undo or redo of step " + std::to_string(left.front().number)
        + " that could not be finished for lack of room; make room and open the recording again";
}
