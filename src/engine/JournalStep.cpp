// The step a writer of the recording keeps while it writes: each piece it is about to overwrite
// goes into the journal and onto the disk first.

#include "engine/UndoJournal.h"

#include "engine/PosixFile.h"
#include "engine/WaveFileHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// Takes over `fd`, which the destructor closes. `formerLength` is the file's length before the
// step, the limit of what there is to keep.
JournalStep::JournalStep(UndoJournal journal, int fd, int64_t formerLength)
    : journal_(std::move(journal))
    , fd_(fd)
    , formerLength_(formerLength)
{
}

JournalStep::~JournalStep()
{
    ::close(fd_);
}

// Hands back a step whose journal file already holds the recording's header, or null with the
// reason in error. An unfinished swap in the journal stops it before a new step is started.
std::unique_ptr<JournalStep> JournalStep::begin(const std::string &recording, int fd, StepKind kind,
                                                uint8_t tracks, std::string &error)
{
    UndoJournal journal(recording);
    if (const std::string unfinished = journal.unfinishedSwap(); !unfinished.empty()) {
        error = "the undo journal " + journal.folder() + " " + unfinished;
        return nullptr;
    }
    const int64_t length = lengthOfOpenFile(fd);
    const int number = journal.startStep();
    // A descriptor of its own: the step is closed after its writer has let go of the file.
    const int own = number > 0 && length >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    // A failed step number, a failed length and a failed duplicate all arrive here as -1.
    if (own < 0) {
        error = "the undo journal " + journal.folder() + " cannot be made ("
            + std::strerror(errno != 0 ? errno : EIO)
            + "; with the undo budget Off in Options nothing is journaled)";
        return nullptr;
    }
    // From here the step owns the duplicate, so the failure return below closes it too.
    std::unique_ptr<JournalStep> step(new JournalStep(journal, own, length));
    const ImageInfo info {kind, tracks, std::time(nullptr), length, 0};
    // The header goes first, whatever the step does: a run rewrites it at its end.
    if (!step->writer_.create(journal.pathOf(number, "undo"), info)
        || !step->beforeWrite(0, int64_t {WaveFileHeader::Size})) {
        // error_ is still empty when creating the file failed, since only fail() fills it;
        // beforeWrite leaves its own reason there.
        error = step->error_.empty() ? "the undo journal " + journal.folder()
                + " cannot be written: " + std::strerror(errno != 0 ? errno : EIO)
                                     : step->error_;
        ::unlink(journal.pathOf(number, "undo").c_str());
        return nullptr;
    }
    return step;
}

// Must return true before the writer touches the range, as it reads the old bytes from the
// recording itself. With lanes and a stride the range is taken as frames: 160 bytes at a stride of
// 16 make 10 frames. Otherwise it is one solid piece.
bool JournalStep::beforeWrite(int64_t offset, int64_t bytes, uint32_t stride, uint32_t lanes)
{
    if (bytes <= 0) {
        return true;
    }
    Extent whole {offset, 1, static_cast<uint32_t>(bytes), 0};
    if (lanes != 0 && stride > 0) {
        whole = {offset, static_cast<uint32_t>(bytes / stride), stride, lanes};
    }
    // Bytes past the former end held nothing before the step, so a write that only appends has
    // nothing to keep and succeeds at once.
    const Extent e = whole.clippedTo(formerLength_);
    if (e.frames == 0 || e.stride == 0) {
        return true;
    }
    span_.resize(static_cast<size_t>(e.span()));
    data_.resize(static_cast<size_t>(e.dataBytes()));
    if (!readExactlyAt(fd_, span_, e.offset)) {
        return fail("cannot read what the recording held");
    }
    gatherLanes(e, span_, data_.data());
    // The sync comes before the return, so the old bytes are handed to the disk before the caller
    // overwrites them.
    if (!writer_.add(e, data_) || !writer_.sync()) {
        return fail("cannot keep what the recording held");
    }
    return true;
}

// Records the state the recording ended in and closes the journal file. Older steps are trimmed to
// the budget only after that has worked.
bool JournalStep::finish(int64_t budget)
{
    ImageEnd now;
    if (!currentState(fd_, now) || !writer_.finish(now)) {
        return fail("cannot close the step");
    }
    journal_.trim(budget);
    return true;
}

bool JournalStep::fail(const std::string &what)
{
    error_ = "the undo journal " + journal_.folder() + " " + what + ": "
        + std::strerror(errno != 0 ? errno : EIO);
    return false;
}
