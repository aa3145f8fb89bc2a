// What a killed program left in the journal, finished on the next open.

#include "engine/UndoJournal.h"

#include "engine/PosixFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct Leftover
{
    int number = 0;
    std::string suffix;
};

std::vector<Leftover> filesOf(const JournalFolder &folder, const std::vector<std::string> &suffixes)
{
    std::vector<Leftover> found;
    for (const std::string &name : folder.names()) {
        int number = 0;
        std::string suffix;
        if (UndoJournal::parseName(name, number, suffix)
            && std::ranges::find(suffixes, suffix) != suffixes.end()) {
            found.push_back({number, suffix});
        }
    }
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
        if (step && step->kind == StepKind::Erase && !exists(recording_) && folder.exists(aside)
            && folder.refusalOf(aside, true).empty()) {
            ::renameat(folder.fd(), aside.c_str(), AT_FDCWD, recording_.c_str());
            folder.remove(nameOf(step->number, "undo"));
            notes.push_back("An erase of " + recording_
                            + " was cut off; the recording is back as it was before it.");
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
    for (const Leftover &file : filesOf(journal.folder, {"toredo", "toundo"})) {
        if (!recoverSwap(journal, file.number, file.suffix == "toredo", notes)) {
            return notes;
        }
    }
    for (const Leftover &file : filesOf(journal.folder, {"undo", "redo"})) {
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
            && !step.undone && step.kind != StepKind::Erase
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
        problem = step.kind == StepKind::Erase ? finishExchange(journal, step, swapScan)
                                               : applyAgain(journal, oldName, swapScan);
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
// crossed) and the recording has a length that apply can have left.
std::string UndoJournal::applyAgain(const OpenJournal &journal, const std::string &oldName,
                                    const ImageScan &swapScan)
{
    std::string problem;
    const PosixFile oldFile = journal.folder.openFile(oldName, problem);
    if (!oldFile.isOpen()) {
        return oldName + ": " + problem;
    }
    const ImageScan oldScan = scanImage(oldFile.fd());
    const int number = std::stoi(oldName.substr(0, 6));
    if (oldScan.state != ImageScan::State::Complete) {
        return oldName + ": " + (oldScan.problem.empty() ? "it was never closed" : oldScan.problem);
    }
    if (problem = imageProblem(journal, number, oldScan); !problem.empty()) {
        return oldName + ": " + problem;
    }
    const int64_t length = lengthOfNamedFile(recording_);
    const bool lengthLeft = length == oldScan.end.length || length == oldScan.info.length
        || length == std::max(oldScan.end.length, oldScan.info.length);
    if (swapScan.info.length != oldScan.end.length || swapScan.end.length != oldScan.info.length
        || !lengthLeft) {
        return "an undo or redo of it was left that does not belong to it";
    }
    if (!applyScanned(journal.folder, oldName, oldScan)) {
        return "an undo or redo of it could not be finished";
    }
    return {};
}
