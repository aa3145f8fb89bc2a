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
        }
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
        if (scan.state == ImageScan::State::Unended && !step.undone && step.kind != StepKind::Erase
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
    if (const auto step = nextUndo(); step && step->kind == StepKind::Erase && !exists(recording_)
        && exists(pathOf(step->number, "file"))) {
        ::rename(pathOf(step->number, "file").c_str(), recording_.c_str());
        ::unlink(pathOf(step->number, "undo").c_str());
        notes.push_back("An erase of " + recording_
                        + " was cut off; the recording is back as it "
                          "was before it.");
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
        bool applied = true;
        if (step.kind == StepKind::Erase) {
            struct stat st
            {
            };
            const bool exchanged
                = ::stat(recording_.c_str(), &st) == 0 && st.st_ino == swapScan.info.inode;
            applied = exchanged || exchangeFiles(pathOf(number, "file"));
        } else {
            const ImageScan oldScan = scanImage(oldPath);
            applied = oldScan.state == ImageScan::State::Complete && applyScanned(oldPath, oldScan);
        }
        if (!applied) {
            notes.push_back(setAside("step " + std::to_string(number)
                                     + ": an undo or redo of it could not be finished"));
            return;
        }
    }
    finishSwap(step);
    notes.push_back(std::string(toRedo ? "The undo" : "The redo") + " of the " + step.name()
                    + " was cut off and has now been finished.");
}
