#pragma once

#include "engine/format/SideFileName.h"
#include "engine/undo/JournalFolder.h"
#include "engine/undo/JournalIdentity.h"
#include "engine/undo/UndoImage.h"
#include "engine/undo/UndoRoom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The undo journal of one recording: the folder beside it (song.ovw.undo for song.ovw) that keeps,
// step by step, what each recording, overdub, erase or import overwrote, so that the step can be
// undone and redone byte for byte, across restarts and crashes. docs/undo-journal.md tells the
// layout and the order of every write.
//
// Only the holder of the recording's writer lock (RecordingLock) may change the journal; every
// call here is made on the thread that holds it. Steps are numbered from 1; the undo steps are
// always numbered below the redo steps.

struct UndoStep
{
    int number = 0;
    StepKind kind = StepKind::Record;
    uint8_t tracks = 0;
    int64_t created = 0; // seconds since 1970
    bool undone = false; // on the redo side
    int64_t bytes = 0; // what the step keeps on disk

    // "overdub of tracks 3–4", "recording of track 2", "erase".
    std::string name() const;
};

// A journal's folder opened for a change: its files reached through the folder's descriptor, and
// the identity its images carry.
struct OpenJournal
{
    JournalFolder folder;
    JournalIdentity identity;
};

class UndoJournal
{
public:
    // Step numbers have six digits; past the last the steps are numbered again from 1.
    static constexpr int MaxStepNumber = 999999;

    explicit UndoJournal(std::string recording);

    static std::string folderOf(const std::string &recording)
    {
        return sideFileName(recording, "", ".undo");
    }
    // Removes the journal a recording of that name left, for a new recording made in its place:
    // the old steps are of no use to it.
    static void discard(const std::string &recording);
    const std::string &folder() const { return folder_; }

    // Finishes what a killed program left: an interrupted step becomes an undo step holding all
    // it journaled, a half-made undo or redo is completed. A damaged journal, or one kept for
    // another file than the one at the recording's name, is set aside whole and never applied.
    // Returns what the user should be told (nothing when all was well).
    std::vector<std::string> recover();
    // Every step kept, oldest first.
    std::vector<UndoStep> steps() const;
    std::optional<UndoStep> nextUndo() const;
    std::optional<UndoStep> nextRedo() const;
    // Give the recording back its state before the newest undo step (after the oldest redo
    // step). False, the recording as it was, with the reason in error. Each checks the room it
    // needs first; noRoomForRedo (when given) is set when the one thing missing was the room for
    // the image that would redo the step, so that undoWithoutRedo would go ahead.
    bool undo(std::string &error, bool *noRoomForRedo = nullptr);
    bool redo(std::string &error);
    // Undo keeping no redo image: the step and every step on the redo side are dropped. The
    // recording itself never needs more room for an undo, as an undo never lengthens it.
    bool undoWithoutRedo(std::string &error);
    // Where undo and redo learn the free space; the file system's own figure unless a test says.
    void setFreeSpaceProbe(FreeSpaceProbe probe) { freeSpace_ = std::move(probe); }
    // Why no step may begin now: an undo or redo that could not be finished for lack of room
    // waits for the next open. Empty when a step may begin.
    std::string unfinishedSwap() const;
    // Erase as a step: the recording is moved into the journal, not copied, and createNew makes
    // the empty recording of that name. False, the recording as it was, with the reason in error.
    // kind is Erase, or Replace for a new recording made over the old one.
    bool erase(const std::function<bool()> &createNew, int64_t budget, std::string &error,
               StepKind kind = StepKind::Erase);
    // Drops the oldest steps while the journal holds more than budget bytes; the newest undo step
    // always stays.
    void trim(int64_t budget);

    // For JournalStep: the folder made and opened, bound to the recording open as fd, and the
    // number of a new step, once every redo step is dropped (a new step makes them meaningless).
    // 0, with the reason in problem, when the journal cannot be used.
    int startStep(int fd, OpenJournal &journal, std::string &problem);
    static std::string nameOf(int number, const char *suffix);
    // The number and suffix of a file of the journal; false for any other name.
    static bool parseName(const std::string &name, int &number, std::string &suffix);
    // The files of the journal's folder with one of those suffixes, by number and suffix, in the
    // folder's order: every look through the folder goes through here and parseName.
    struct Entry
    {
        int number = 0;
        std::string suffix;
    };
    static std::vector<Entry> entriesOf(const JournalFolder &folder,
                                        const std::vector<std::string> &suffixes);
    // The path of a file of the journal, for the user and the tests; the journal itself reaches
    // its files only through the folder's descriptor.
    std::string pathOf(int number, const char *suffix) const;
    const std::string &recording() const { return recording_; }

private:
    std::vector<UndoStep> stepsIn(const JournalFolder &folder) const;
    std::optional<UndoStep> stepAt(const JournalFolder &folder, int number, bool undone) const;
    bool openForChange(OpenJournal &journal, std::string &error);
    std::string bindingProblem(OpenJournal &journal);
    bool takeBack(bool redo, bool keepOther, std::string &error, bool *noRoomForOther);
    bool swap(const OpenJournal &journal, const UndoStep &step, bool keepOther, std::string &error,
              bool *noRoomForOther);
    bool swapBytes(const OpenJournal &journal, const UndoStep &step, const ImageScan &scan,
                   bool keepOther, std::string &error, bool *noRoomForOther);
    bool keepSwapImage(const OpenJournal &journal, const UndoStep &step, int fd,
                       const ImageScan &scan, const ImageEnd &now, std::string &error,
                       bool *noRoomForOther);
    bool applyWithoutSwap(const OpenJournal &journal, const UndoStep &step, const ImageScan &scan,
                          std::string &error);
    bool applyWithRoom(const JournalFolder &folder, const std::string &imageName,
                       const ImageScan &scan, std::string &cause);
    bool swapFiles(const OpenJournal &journal, const UndoStep &step, std::string &error);
    bool applyScanned(const JournalFolder &folder, const std::string &imageName,
                      const ImageScan &scan);
    bool follow(const JournalFolder &folder, JournalIdentity identity) const;
    void finishSwap(const JournalFolder &folder, const UndoStep &step);
    void removeStep(const JournalFolder &folder, const UndoStep &step);
    void renumber(const JournalFolder &folder, std::vector<UndoStep> &undoSteps);
    // recordingTouched: the recording may hold part of an apply, so it is not said to be unchanged.
    std::string setAside(const std::string &problem, bool damaged = false,
                         bool recordingTouched = false);
    std::string damagedStep(int number, const std::string &problem);
    bool recoverSwap(const OpenJournal &journal, int number, bool toRedo,
                     std::vector<std::string> &notes);
    std::string finishExchange(const OpenJournal &journal, const UndoStep &step,
                               const ImageScan &swapScan);
    std::string applyAgain(const OpenJournal &journal, const UndoStep &step,
                           const ImageScan &swapScan, std::vector<std::string> &notes);
    void recoverWithoutRedo(const OpenJournal &journal, int number,
                            std::vector<std::string> &notes);
    void endInterrupted(const OpenJournal &journal, const UndoStep &step, const ImageScan &scan,
                        std::vector<std::string> &notes);
    void mendRenumbering(const JournalFolder &folder);

    std::string recording_;
    std::string folder_;
    FreeSpaceProbe freeSpace_;
};

// The newest step on the undo side and the oldest on the redo side of steps listed oldest first.
std::optional<UndoStep> newestUndo(const std::vector<UndoStep> &steps);
std::optional<UndoStep> oldestRedo(const std::vector<UndoStep> &steps);

// Why an image cannot be applied from this journal as step number: one of another journal, a
// shape no writer makes. Empty when it can.
std::string imageProblem(const OpenJournal &journal, int number, const ImageScan &scan);
