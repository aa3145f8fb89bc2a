#pragma once

#include "engine/undo/OneJobThread.h"
#include "engine/undo/UndoJournal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A step that is being written: what the caller is about to overwrite goes into the journal, and
// is on disk, before beforeWrite returns. The record and overdub runs make one at their first block
// write; any other writer of a recording (an import) does the same: begin, beforeWrite before
// every write, finish at the end.
//
// A writer that goes forward through the recording lets the step keep more than each write asks
// for: with keepAhead, a write the step has not kept yet makes it keep at least keepAhead bytes of
// the recording's span from there on (in the write's shape, inside the recording's old length) and
// sync them once; the writes that fall inside cost nothing. What lies ahead holds the recording's
// old bytes, still unchanged when they are kept, so an undo gives them back as they were whether
// or not the writer got to them. The syncs are then one per keepAhead, not one per write.
//
// The stretch after the one the writer is in is kept on a thread of the step's own meanwhile, so
// the writer waits for a sync only when it catches up with that thread. A write still never
// begins before what it replaces is on disk: it waits for the stretch it falls into.
class JournalStep
{
public:
    // Begins a step on the recording open as fd (which must stay open until finish): the redo
    // steps dropped, the header journaled. Null, with the reason in error, when the journal cannot
    // be written.
    static std::unique_ptr<JournalStep> begin(const std::string &recording, int fd, StepKind kind,
                                              uint8_t tracks, std::string &error,
                                              int64_t keepAhead = 0);
    ~JournalStep();
    JournalStep(const JournalStep &) = delete;
    JournalStep &operator=(const JournalStep &) = delete;

    // Keeps the bytes at offset that a write of bytes is about to replace (of each frame of
    // stride bytes only the lanes set, when lanes is not 0). Only what lies inside the recording's
    // length at the start of the step is kept; what lies past it goes at undo by cutting the file
    // back. False, with the reason in error(), when the journal cannot keep them: the write must
    // then not happen.
    bool beforeWrite(int64_t offset, int64_t bytes, uint32_t stride = 0, uint32_t lanes = 0);
    // Closes the step with the recording's present state and trims the journal to budget.
    bool finish(int64_t budget);
    // Drops the step, for a writer that left the recording as it was (nothing it wrote inside
    // the old length, the file cut back to it): a step that undoes nothing is no step.
    void discard();
    const std::string &error() const { return error_; }

private:
    JournalStep(UndoJournal journal, OpenJournal open, std::string name, int fd,
                int64_t formerLength, int64_t keepAhead);
    // A stretch of the recording the step holds, as one shape of extent.
    struct Kept
    {
        int64_t from = 0;
        int64_t to = 0;
        uint32_t stride = 0;
        uint32_t lanes = 0;
    };

    enum class Keeping { Kept, ReadFailed, CutShort, WriteFailed };

    bool keep(const Extent &e);
    Keeping keepRecord(const Extent &e);
    void noteKept(const Extent &e);
    const Kept *kept(const Extent &e) const;
    Extent ahead(const Extent &e) const;
    void collectAhead();
    void keepNextAhead(const Kept &holding, const Extent &e);
    bool fail(const std::string &what);
    bool failWith(const std::string &what, const std::string &reason);

    UndoJournal journal_;
    OpenJournal open_;
    std::string name_; // of the image in the folder
    int fd_;
    int64_t formerLength_;
    int64_t keepAhead_;
    ImageWriter writer_;
    // What the step holds on disk, in the shapes it was kept in; neighbours of one shape merged.
    std::vector<Kept> kept_;
    // Used by whichever thread keeps: the step's own while a stretch is kept ahead.
    std::vector<uint8_t> span_;
    std::vector<uint8_t> data_;
    std::string error_;
    int64_t lastWriteEnd_ = 0; // of the write before
    Extent keepingAhead_ {}; // the stretch the thread has in hand
    int aheadErrno_ = 0; // why that thread's keep failed
    // Last: it ends, after the stretch in hand, while everything that stretch uses still stands.
    OneJobThread aheadThread_;
};

// How a writer's step begins, when its first write comes.
struct StepStart
{
    std::string recording;
    int fd = -1;
    StepKind kind = StepKind::Record;
    uint8_t tracks = 0;
    int64_t keepAhead = 0;
};

// Every writer of a recording asks this before each write while a journal is kept (budget above
// 0): the step begun into `step` at the first write, then what the write replaces kept (of each
// frame of stride bytes only the lanes set, when lanes is not 0). False, with the reason in
// error, when the journal cannot keep it: the write must then not happen.
bool keepBeforeWrite(std::unique_ptr<JournalStep> &step, int64_t budget, const StepStart &start,
                     int64_t offset, int64_t bytes, uint32_t stride, uint32_t lanes,
                     std::string &error);
