// The step a writer of the recording keeps while it writes: each piece it is about to overwrite
// goes into the journal and onto the disk first.

#include "engine/undo/JournalStep.h"

#include "engine/format/PosixFile.h"
#include "engine/format/WaveFileHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What one keep reads and holds in memory at most, however far ahead the writer asks.
constexpr int64_t MaxKeptAhead = int64_t {64} << 20;

} // namespace

JournalStep::JournalStep(UndoJournal journal, OpenJournal open, std::string name, int fd,
                         int64_t formerLength, int64_t keepAhead)
    : journal_(std::move(journal))
    , open_(std::move(open))
    , name_(std::move(name))
    , fd_(fd)
    , formerLength_(formerLength)
    , keepAhead_(std::clamp<int64_t>(keepAhead, 0, MaxKeptAhead))
{
}

JournalStep::~JournalStep()
{
    aheadThread_.wait();
    ::close(fd_);
}

std::unique_ptr<JournalStep> JournalStep::begin(const std::string &recording, int fd, StepKind kind,
                                                uint8_t tracks, std::string &error,
                                                int64_t keepAhead)
{
    UndoJournal journal(recording);
    if (const std::string unfinished = journal.unfinishedSwap(); !unfinished.empty()) {
        error = "the undo journal " + journal.folder() + " " + unfinished;
        return nullptr;
    }
    const int64_t length = lengthOfOpenFile(fd);
    OpenJournal open;
    std::string problem = std::strerror(errno);
    const int number = length >= 0 ? journal.startStep(fd, open, problem) : 0;
    // A descriptor of its own: the step is closed after its writer has let go of the file.
    const int own = number > 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0) {
        error = "the undo journal " + journal.folder() + " cannot be used ("
            + (number > 0 ? std::strerror(errno) : problem)
            + "; with the undo budget Off in Options nothing is journaled)";
        return nullptr;
    }
    const std::string name = UndoJournal::nameOf(number, "undo");
    PosixFile image = open.folder.createFile(name);
    const int createReason = errno;
    const ImageInfo info {kind, tracks, std::time(nullptr), length, 0, true, open.identity.id};
    std::unique_ptr<JournalStep> step(
        new JournalStep(journal, std::move(open), name, own, length, keepAhead));
    // The header goes first, whatever the step does: a run rewrites it at its end.
    if (!image.isOpen()) {
        step->failWith("cannot be written", std::strerror(createReason));
    } else if (step->writer_.create(std::move(image), info)) {
        step->keep(Extent {0, 1, uint32_t {WaveFileHeader::Size}, 0}.clippedTo(length));
    } else {
        step->fail("cannot be written");
    }
    if (!step->error_.empty()) {
        error = step->error_;
        step->open_.folder.remove(name);
        return nullptr;
    }
    return step;
}

bool JournalStep::beforeWrite(int64_t offset, int64_t bytes, uint32_t stride, uint32_t lanes)
{
    if (bytes <= 0) {
        return true;
    }
    Extent whole {offset, 1, static_cast<uint32_t>(bytes), 0};
    if (lanes != 0 && stride > 0) {
        whole = {offset, static_cast<uint32_t>(bytes / stride), stride, lanes};
    }
    const Extent e = whole.clippedTo(formerLength_);
    if (e.frames == 0 || e.stride == 0) {
        return true;
    }
    if (kept(e) == nullptr) {
        collectAhead();
    }
    if (kept(e) == nullptr) {
        const Extent further = ahead(e);
        if (!keep(further)) {
            // Without room for what lies ahead, the write's own bytes may still fit.
            if (further.span() == e.span() || !keep(e)) {
                return false;
            }
            error_.clear();
        }
    }
    if (const Kept *holding = kept(e)) {
        keepNextAhead(*holding, e);
    }
    return true;
}

// The thread's stretch counts once it is on disk; one it could not keep is kept again in the
// writer's own way when the writer gets there, and nothing more is kept ahead.
void JournalStep::collectAhead()
{
    if (aheadThread_.busy() && aheadThread_.wait()) {
        noteKept(keepingAhead_);
    }
}

// Once a writer going forward is in the last stretch held, the one after it goes to the thread,
// in the write's shape and at least as long as the write.
void JournalStep::keepNextAhead(const Kept &holding, const Extent &e)
{
    const bool forward = e.offset >= lastWriteEnd_;
    lastWriteEnd_ = e.offset + e.span();
    const bool inLastStretch = holding.to - lastWriteEnd_ < std::max(keepAhead_, e.span());
    const bool inStep = e.lanes == 0 || (holding.to - e.offset) % e.stride == 0;
    if (keepAhead_ == 0 || aheadThread_.busy() || aheadErrno_ != 0 || !forward || !inLastStretch
        || !inStep) {
        return;
    }
    Extent first = e;
    first.offset = holding.to;
    const Extent next = ahead(first).clippedTo(formerLength_);
    if (next.frames == 0 || next.stride == 0 || kept(next) != nullptr) {
        return;
    }
    keepingAhead_ = next;
    aheadThread_.post([this, next] {
        errno = 0;
        if (keepRecord(next) == Keeping::Kept) {
            return true;
        }
        aheadErrno_ = errno != 0 ? errno : EIO;
        return false;
    });
}

// Whole bytes hold every lane; kept lanes hold the same lanes or fewer of frames in step.
const JournalStep::Kept *JournalStep::kept(const Extent &e) const
{
    const auto holding = std::ranges::find_if(kept_, [&e](const Kept &k) {
        const bool inside = e.offset >= k.from && e.offset + e.span() <= k.to;
        const bool shaped = k.lanes == 0
            || (e.lanes != 0 && e.stride == k.stride && (e.offset - k.from) % k.stride == 0
                && (e.lanes & ~k.lanes) == 0);
        return inside && shaped;
    });
    return holding == kept_.end() ? nullptr : &*holding;
}

// The write's extent carried on over keepAhead bytes of span, inside the recording's old length.
Extent JournalStep::ahead(const Extent &e) const
{
    if (keepAhead_ <= e.span()) {
        return e;
    }
    const int64_t room = formerLength_ - e.offset;
    Extent further = e;
    if (e.lanes == 0) {
        further.stride = static_cast<uint32_t>(std::min(keepAhead_, room));
    } else {
        further.frames = static_cast<uint32_t>(std::min(keepAhead_, room) / e.stride);
    }
    return further.span() > e.span() ? further : e;
}

bool JournalStep::keep(const Extent &e)
{
    if (e.frames == 0 || e.stride == 0) {
        return true;
    }
    switch (keepRecord(e)) {
    case Keeping::Kept:
        noteKept(e);
        return true;
    case Keeping::ReadFailed:
        return fail("cannot read what the recording held");
    case Keeping::CutShort:
        return failWith("cannot read what the recording held",
                        "the recording ends at byte " + std::to_string(lengthOfOpenFile(fd_))
                            + ", shorter than when the step began (another program cut it)");
    case Keeping::WriteFailed:
        break;
    }
    return fail("cannot keep what the recording held");
}

// The recording's bytes of e into the image and onto the disk. Touches no more of the step than
// the image and the buffers, so the thread that keeps ahead can do it; errno tells why it failed.
JournalStep::Keeping JournalStep::keepRecord(const Extent &e)
{
    span_.resize(static_cast<size_t>(e.span()));
    const int64_t got = readUpToAt(fd_, span_, e.offset);
    if (got < 0) {
        return Keeping::ReadFailed;
    }
    if (got < e.span()) {
        return Keeping::CutShort;
    }
    // Lanes that take every sample of the frames are the frames as they lie.
    const bool everyLane = e.dataBytes() == e.span();
    if (!everyLane) {
        data_.resize(static_cast<size_t>(e.dataBytes()));
        gatherLanes(e, span_, data_.data());
    }
    if (!writer_.add(e, everyLane ? span_ : data_) || !writer_.sync()) {
        return Keeping::WriteFailed;
    }
    return Keeping::Kept;
}

void JournalStep::noteKept(const Extent &e)
{
    const Kept k {e.offset, e.offset + e.span(), e.stride, e.lanes};
    const bool follows = !kept_.empty() && kept_.back().to == k.from
        && kept_.back().lanes == k.lanes && (k.lanes == 0 || kept_.back().stride == k.stride);
    if (follows) {
        kept_.back().to = k.to;
    } else {
        kept_.push_back(k);
    }
}

bool JournalStep::finish(int64_t budget)
{
    // A stretch kept ahead that the writer never reached holds the recording's bytes as they
    // still are: it is part of the step like any other.
    collectAhead();
    ImageEnd now;
    if (!currentState(fd_, now)) {
        return fail("cannot close the step");
    }
    if (!writer_.finish(now)) {
        return fail("cannot close the step");
    }
    journal_.trim(budget);
    return true;
}

void JournalStep::discard()
{
    aheadThread_.wait();
    open_.folder.remove(name_);
}

// errno is that of the call that just failed: every path here sets it.
bool JournalStep::fail(const std::string &what)
{
    return failWith(what, std::strerror(errno != 0 ? errno : EIO));
}

bool JournalStep::failWith(const std::string &what, const std::string &reason)
{
    error_ = "the undo journal " + journal_.folder() + " " + what + ": " + reason;
    return false;
}

bool keepBeforeWrite(std::unique_ptr<JournalStep> &step, int64_t budget, const StepStart &start,
                     int64_t offset, int64_t bytes, uint32_t stride, uint32_t lanes,
                     std::string &error)
{
    if (budget <= 0) {
        return true;
    }
    if (!step) {
        step = JournalStep::begin(start.recording, start.fd, start.kind, start.tracks, error,
                                  start.keepAhead);
        if (!step) {
            return false;
        }
    }
    if (!step->beforeWrite(offset, bytes, stride, lanes)) {
        error = step->error();
        return false;
    }
    return true;
}
