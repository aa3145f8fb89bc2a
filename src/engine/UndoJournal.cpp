// The journal's folder, its steps, and undo and redo as the swap of an image for the image of
// what it replaces.

#include "engine/UndoJournal.h"

#include "engine/PosixFile.h"
#include "engine/RecordingSpace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bit 0 is track 1, and neighbours are joined into ranges: bits 0, 1, 2 and 4 give "tracks 1–3,
// 5".
std::string tracksText(uint8_t tracks)
{
    std::string text;
    int count = 0;
    for (int t = 1; t <= 8; ++t) {
        if ((tracks >> (t - 1) & 1) == 0) {
            continue;
        }
        int last = t;
        while (last < 8 && (tracks >> last & 1) != 0) {
            ++last;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(t);
        if (last > t) {
            text += "–" + std::to_string(last);
        }
        count += last - t + 1;
        // The loop's own step then goes on to the track after the range.
        t = last;
    }
    return (count == 1 ? "track " : "tracks ") + text;
}

std::string folderOfPath(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // "a.wav" gives ".", "/a.wav" gives "/" and "/x/a.wav" gives "/x".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool exists(const std::string &path)
{
    struct stat st
    {
    };
    // lstat, so that a symbolic link counts as existing even when its target is gone.
    return ::lstat(path.c_str(), &st) == 0;
}

uint64_t inodeOf(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

int64_t sizeOf(const std::string &path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

std::string why()
{
    // Reads errno as it stands, so it must be called before anything else can change it.
    return std::strerror(errno != 0 ? errno : EIO);
}

// Reads the span an extent covers, clipped to the file, and takes its bytes out.
bool captureExtent(int fd, const Extent &extent, std::vector<uint8_t> &span,
                   std::vector<uint8_t> &data)
{
    span.resize(static_cast<size_t>(extent.span()));
    data.resize(static_cast<size_t>(extent.dataBytes()));
    // The callers have clipped the extent already; a span that reaches past the end of the file
    // fails here.
    if (!readExactlyAt(fd, span, extent.offset)) {
        return false;
    }
    gatherLanes(extent, span, data.data());
    return true;
}

// The creation date the header will hold once the image is applied: the records go back last
// first, so the first record holding the date decides it.
std::array<uint8_t, 8> dateAfter(const std::string &imagePath, const ImageScan &scan,
                                 const std::array<uint8_t, 8> &present)
{
    PosixFile image = PosixFile::openForReading(imagePath);
    std::array<uint8_t, 8> date = present;
    // Goes forwards although the records are applied backwards: the first match here is the last
    // one written. Without a match the present date stays.
    for (const ImageScan::Record &record : scan.records) {
        std::vector<uint8_t> data(static_cast<size_t>(record.extent.dataBytes()));
        if (record.extent.lanes == 0 && record.extent.offset <= 56
            && readExactlyAt(image.fd(), data, record.dataAt)
            && dateFromHeaderExtent(record.extent, data, date)) {
            break;
        }
    }
    return date;
}

} // namespace

std::string UndoStep::name() const
{
    switch (kind) {
    case StepKind::Record:
        return "recording of " + tracksText(tracks);
    case StepKind::Overdub:
        return "overdub of " + tracksText(tracks);
    case StepKind::Import:
        return tracks != 0 ? "import into " + tracksText(tracks) : "import";
    case StepKind::Erase:
        return "erase";
    case StepKind::Replace:
        return "new recording made over the old one";
    }
    // The kind comes from a byte in the image file, so it can be a value outside the list.
    return "step";
}

UndoJournal::UndoJournal(std::string recording)
    : recording_(std::move(recording))
    , folder_(folderOf(recording_))
    , freeSpace_(freeBytesBeside)
{
}

// Step 3 gives "/000003.undo". The suffix tells the state: undo and redo are images ready for use,
// file is a recording set aside whole, toundo and toredo are the way back while a swap is under
// way, and noredo is an undo being applied without one.
std::string UndoJournal::pathOf(int number, const char *suffix) const
{
    char name[32];
    std::snprintf(name, sizeof name, "/%06d.%s", number, suffix);
    return folder_ + name;
}

// A folder that cannot be opened counts as a journal without steps.
std::vector<UndoStep> UndoJournal::steps() const
{
    std::vector<UndoStep> found;
    DIR *dir = ::opendir(folder_.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent *entry = ::readdir(dir)) {
        int number = 0;
        char suffix[8] = {};
        // The suffix is cut to four characters, so "toredo" arrives as "tore" and "noredo" as
        // "nore": a swap under way is not listed as a step.
        if (std::sscanf(entry->d_name, "%6d.%4s", &number, suffix) != 2 || number < 1) {
            continue;
        }
        const std::string s = suffix;
        if (s == "undo" || s == "redo") {
            if (auto step = stepAt(number, s == "redo")) {
                found.push_back(*step);
            }
        }
    }
    ::closedir(dir);
    // readdir gives no particular order, while nextUndo(), nextRedo() and trim() rely on the
    // oldest coming first.
    std::ranges::sort(found, {}, &UndoStep::number);
    return found;
}

std::optional<UndoStep> UndoJournal::stepAt(int number, bool undone) const
{
    const std::string path = pathOf(number, undone ? "redo" : "undo");
    // Reads just the two ends of the image, so that listing long takes costs little; swap() tests
    // the records before it uses them.
    const ImageScan scan = scanImage(path, false);
    if (scan.state == ImageScan::State::Damaged) {
        return std::nullopt;
    }
    // The size includes a recording set aside with the step, which is what trim() frees with it; a
    // missing file counts as 0.
    UndoStep step {number,           scan.info.kind,
                   scan.info.tracks, scan.info.created,
                   undone,           sizeOf(path) + sizeOf(pathOf(number, "file"))};
    return step;
}

// The newest step still in force. With steps 1 and 2 in force and 3 and 4 undone, undo takes 2 and
// nextRedo() gives 3.
std::optional<UndoStep> UndoJournal::nextUndo() const
{
    const std::vector<UndoStep> all = steps();
    const auto it = std::ranges::find_if(all.rbegin(), all.rend(),
                                         [](const UndoStep &s) { return !s.undone; });
    return it == all.rend() ? std::nullopt : std::optional(*it);
}

std::optional<UndoStep> UndoJournal::nextRedo() const
{
    const std::vector<UndoStep> all = steps();
    const auto it = std::ranges::find_if(all, &UndoStep::undone);
    return it == all.end() ? std::nullopt : std::optional(*it);
}

bool UndoJournal::undo(std::string &error, bool *noRoomForRedo)
{
    if (noRoomForRedo != nullptr) {
        *noRoomForRedo = false;
    }
    const std::optional<UndoStep> step = nextUndo();
    // No return here: takeBack() must still finish a swap cut off earlier, and then replaces this
    // message with its own.
    if (!step) {
        error = "There is nothing to undo in " + recording_ + ".";
    }
    return takeBack(step, true, error, noRoomForRedo);
}

bool UndoJournal::undoWithoutRedo(std::string &error)
{
    const std::optional<UndoStep> step = nextUndo();
    if (!step) {
        error = "There is nothing to undo in " + recording_ + ".";
    }
    return takeBack(step, false, error, nullptr);
}

bool UndoJournal::redo(std::string &error)
{
    const std::optional<UndoStep> step = nextRedo();
    if (!step) {
        error = "There is nothing to redo in " + recording_ + ".";
    }
    return takeBack(step, true, error, nullptr);
}

// An undo or redo left unfinished for want of room is finished first, or nothing is done.
bool UndoJournal::takeBack(const std::optional<UndoStep> &step, bool keepOther, std::string &error,
                           bool *noRoomForOther)
{
    // False even when recover() succeeds, because the step asked for was not taken. It was looked
    // up before the recovery and is not carried on with; the notes become the message.
    if (!unfinishedSwap().empty()) {
        error.clear();
        for (const std::string &note : recover()) {
            error += note + "\n";
        }
        error += "Nothing else was done.";
        return false;
    }
    if (!step) {
        return false;
    }
    return swap(*step, keepOther, error, noRoomForOther);
}

// The image is read through whole, every checksum tested, before a byte of the recording moves.
bool UndoJournal::swap(const UndoStep &step, bool keepOther, std::string &error,
                       bool *noRoomForOther)
{
    // These steps change places with the recording as whole files. No bytes are copied, so
    // keepOther and noRoomForOther play no part.
    if (keepsWholeFile(step.kind)) {
        return swapFiles(step, error);
    }
    const ImageScan scan = scanImage(pathOf(step.number, step.undone ? "redo" : "undo"));
    // A damaged or unclosed image costs the whole journal, not just this step: older steps can be
    // taken back only from the state this one would have restored.
    if (scan.state != ImageScan::State::Complete) {
        error = setAside("step " + std::to_string(step.number) + ": "
                         + (scan.problem.empty() ? "it was never closed" : scan.problem));
        return false;
    }
    return swapBytes(step, scan, keepOther, error, noRoomForOther);
}

// Runs in a fixed order: check that the recording is as the step left it, check the room, store
// the way back, apply, then rename. Up to the apply nothing in the recording has changed, so those
// failures can say so.
bool UndoJournal::swapBytes(const UndoStep &step, const ImageScan &scan, bool keepOther,
                            std::string &error, bool *noRoomForOther)
{
    PosixFile file = PosixFile::openForReading(recording_);
    ImageEnd now;
    if (!file.isOpen() || !currentState(file.fd(), now)) {
        error = "Cannot read " + recording_ + ": " + why() + ". Nothing was changed.";
        return false;
    }
    // The closing record holds the length and date the recording had when the image was finished,
    // or, for a swap image, the ones it has after the apply.
    if (now.length != scan.end.length || now.date != scan.end.date) {
        error = "The recording " + recording_ + " was changed after the " + step.name()
            + " by other means than Tamrix (its length or creation date differ); taking the step "
              "back now would mix two recordings. Nothing was changed.";
        return false;
    }
    const std::string imagePath = pathOf(step.number, step.undone ? "redo" : "undo");
    // Undoing step 3 reads 000003.undo and writes 000003.toredo, which finishSwap() renames to
    // 000003.redo.
    const std::string swapPath = pathOf(step.number, step.undone ? "toundo" : "toredo");
    const std::string doing = std::string(step.undone ? "redo" : "undo") + " the " + step.name();
    const RoomVerdict room
        = roomFor(needsOfApply(scan, file.fd()), recording_, swapPath, freeSpace_);
    if (!room.applyShort.empty()) {
        error = "There is no room to " + doing + ": " + room.applyShort + ". Nothing was changed.";
        return false;
    }
    // undoWithoutRedo() asks for this, with a step that is not undone; applyWithoutSwap() relies
    // on that when it renames the undo image.
    if (!keepOther) {
        file.close();
        return applyWithoutSwap(step, scan, error);
    }
    if (!room.imageShort.empty()) {
        error = "There is no room to " + doing + " and keep the way back ("
            + (step.undone ? "undo" : "redo") + "): " + room.imageShort + ". Nothing was changed.";
        // Tells the caller that the undo itself would fit, so undoWithoutRedo() is still open to
        // it.
        if (noRoomForOther != nullptr) {
            *noRoomForOther = true;
        }
        return false;
    }
    // The way back is complete and synced before the first byte of the recording is overwritten.
    if (!keepSwapImage(step, file.fd(), scan, now, error, noRoomForOther)) {
        return false;
    }
    file.close();
    std::string cause;
    if (!applyWithRoom(imagePath, scan, cause)) {
        // The image just kept holds every byte the apply was to overwrite.
        const ImageScan back = scanImage(swapPath);
        std::string ignored;
        // The step's own image is still in place, so after a successful put-back the same undo or
        // redo can be tried again. If this fails too, both images stay for the next open.
        if (back.state == ImageScan::State::Complete && applyWithRoom(swapPath, back, ignored)) {
            ::unlink(swapPath.c_str());
            syncFolder(folder_);
            error = "Cannot write to " + recording_ + ": " + cause
                + ". The recording was put back as it was; nothing was changed.";
        } else {
            error = "Cannot write to " + recording_ + ": " + cause
                + ". Open it again to finish putting it back.";
        }
        return false;
    }
    finishSwap(step);
    return true;
}

// The image that takes the apply back: what the apply overwrites, and what lies past the length
// it gives the recording.
bool UndoJournal::keepSwapImage(const UndoStep &step, int fd, const ImageScan &scan,
                                const ImageEnd &now, std::string &error, bool *noRoomForOther)
{
    const std::string swapPath = pathOf(step.number, step.undone ? "toundo" : "toredo");
    const std::string imagePath = pathOf(step.number, step.undone ? "redo" : "undo");
    // The state the recording will have once the apply is done. It goes into the closing record,
    // and swapBytes() compares it when this image is applied in turn.
    const ImageEnd after {scan.info.length, dateAfter(imagePath, scan, now.date)};
    ImageWriter writer;
    std::vector<uint8_t> span;
    std::vector<uint8_t> data;
    bool ok = writer.create(swapPath, {step.kind, step.tracks, step.created, now.length, 0});
    for (const ImageScan::Record &record : scan.records) {
        // What the apply adds past the present end overwrites nothing, so there is nothing to keep
        // for it.
        const Extent e = record.extent.clippedTo(now.length);
        if (e.dataBytes() > 0) {
            ok = ok && captureExtent(fd, e, span, data) && writer.add(e, data);
        }
    }
    // What the apply will cut off. If a take grew the recording from 1000000 to 1500000 bytes,
    // undoing it drops the last 500000, and redo needs them. Pieces that overlap hold the same
    // bytes, since nothing has been written yet.
    for (const Extent &e : tailPieces(fd, scan.info.length, now.length)) {
        ok = ok && captureExtent(fd, e, span, data) && writer.add(e, data);
    }
    if (ok && writer.finish(after)) {
        syncFolder(folder_);
        return true;
    }
    // Taken at once, because building the message and removing the file can change errno.
    const int reason = errno;
    error
        = "The undo journal " + folder_ + " cannot be written: " + why() + ". Nothing was changed.";
    // Only an undo can go ahead without its way back, so a redo does not raise the flag.
    if (noRoomForOther != nullptr && !step.undone) {
        *noRoomForOther = isRoomError(reason);
    }
    ::unlink(swapPath.c_str());
    return false;
}

// The user gave up the redo: the redo side goes first (it would follow from a state no longer
// kept), then the image is renamed so that a crash in the middle finishes it on the next open.
bool UndoJournal::applyWithoutSwap(const UndoStep &step, const ImageScan &scan, std::string &error)
{
    for (const UndoStep &other : steps()) {
        if (other.undone) {
            removeStep(other);
        }
    }
    const std::string applying = pathOf(step.number, "noredo");
    // Under this name steps() no longer lists the image, and the name itself records that the undo
    // has begun.
    if (::rename(pathOf(step.number, "undo").c_str(), applying.c_str()) != 0) {
        error = "The undo journal " + folder_ + " cannot be changed: " + why()
            + ". The recording was not changed.";
        return false;
    }
    // The new name must be on disk before the recording changes, or a crash could leave a
    // half-applied undo that looks untouched.
    syncFolder(folder_);
    std::string cause;
    // There is no image to put the recording back from, so on failure the renamed one stays and
    // the undo has to be finished forwards.
    if (!applyWithRoom(applying, scan, cause)) {
        error = "Cannot write to " + recording_ + ": " + cause
            + ". Open it again to finish the undo.";
        return false;
    }
    ::unlink(applying.c_str());
    syncFolder(folder_);
    return true;
}

// An apply that starts only with the room for it, so that it is not cut off half-way.
bool UndoJournal::applyWithRoom(const std::string &imagePath, const ImageScan &scan,
                                std::string &cause)
{
    PosixFile file = PosixFile::openForReading(recording_);
    // Asked anew, since a swap image written after the first check has used some of the space.
    SwapNeeds needs = needsOfApply(scan, file.fd());
    file.close();
    // The image being applied exists already; only what the recording itself needs counts.
    needs.imageBytes = 0;
    const RoomVerdict room = roomFor(needs, recording_, imagePath, freeSpace_);
    if (!room.applyShort.empty()) {
        cause = room.applyShort;
        // Leaves the reason in errno as a failed write would.
        errno = ENOSPC;
        return false;
    }
    if (!applyScanned(imagePath, scan)) {
        cause = why();
        return false;
    }
    return true;
}

// Writes an image's records back, the last first, so that bytes a step overwrote twice get the
// oldest copy, and gives the recording the image's length.
bool UndoJournal::applyScanned(const std::string &imagePath, const ImageScan &scan)
{
    // Applying the same image again gives the same result, because records hold fixed bytes for
    // fixed places. That is what lets an apply that was cut off be run once more from the start.
    PosixFile image = PosixFile::openForReading(imagePath);
    PosixFile target = PosixFile::openForReadWrite(recording_);
    if (!image.isOpen() || !target.isOpen()) {
        return false;
    }
    const int64_t length = lengthOfOpenFile(target.fd());
    // Grown before the records go in: a record with lanes first reads its frames from the
    // recording, and they must exist. The added part reads as zeros.
    if (length < scan.info.length && ::ftruncate(target.fd(), scan.info.length) != 0) {
        return false;
    }
    std::vector<uint8_t> span;
    std::vector<uint8_t> data;
    for (auto it = scan.records.rbegin(); it != scan.records.rend(); ++it) {
        const Extent &e = it->extent;
        data.resize(static_cast<size_t>(e.dataBytes()));
        span.resize(static_cast<size_t>(e.span()));
        if (!readExactlyAt(image.fd(), data, it->dataAt)
            || (e.lanes != 0 && !readExactlyAt(target.fd(), span, e.offset))) {
            return false;
        }
        // With lanes set, span holds the present frames and only the chosen samples are replaced,
        // so tracks outside the step keep what they have.
        scatterLanes(e, data.data(), span);
        if (!writeExactlyAt(target.fd(), span, e.offset)) {
            return false;
        }
    }
    // Cut to length after the writes, and synced before success is reported, because the caller
    // then deletes the image.
    return ::ftruncate(target.fd(), scan.info.length) == 0 && ::fdatasync(target.fd()) == 0
        && target.close();
}

// The image applied: the old one goes, the new one takes its side.
void UndoJournal::finishSwap(const UndoStep &step)
{
    // The old image goes before the new one is renamed; the other way round, steps() could find
    // the step on both sides at once.
    const std::string from = pathOf(step.number, step.undone ? "redo" : "undo");
    ::unlink(from.c_str());
    ::rename(pathOf(step.number, step.undone ? "toundo" : "toredo").c_str(),
             pathOf(step.number, step.undone ? "undo" : "redo").c_str());
    syncFolder(folder_);
}

// Undo and redo are the same exchange: the step's "file" and the recording change names, and
// afterwards "file" holds whatever was replaced.
bool UndoJournal::swapFiles(const UndoStep &step, std::string &error)
{
    const std::string aside = pathOf(step.number, "file");
    const std::string swapPath = pathOf(step.number, step.undone ? "toundo" : "toredo");
    if (!exists(aside)) {
        error
            = setAside("step " + std::to_string(step.number) + ": the erased recording is missing");
        return false;
    }
    // An image without records that announces the exchange. It notes the inode of the file set
    // aside, which is found under the recording's name once the exchange is done.
    ImageWriter intent;
    if (!intent.create(swapPath, {step.kind, step.tracks, step.created, 0, inodeOf(aside)})
        || !intent.finish({})) {
        error = "The undo journal " + folder_ + " cannot be written: " + why()
            + ". Nothing was changed.";
        ::unlink(swapPath.c_str());
        return false;
    }
    // The announcement must be on disk before the names change.
    syncFolder(folder_);
    if (!exchangeFiles(aside)) {
        error = "Cannot exchange " + recording_ + " with its erased copy: " + why()
            + ". Nothing was changed.";
        ::unlink(swapPath.c_str());
        return false;
    }
    finishSwap(step);
    return true;
}

bool UndoJournal::exchangeFiles(const std::string &aside)
{
    // Both names change in one step, so the recording's name is at no moment empty. The journal's
    // folder and the recording's may differ, so both are synced.
    if (::renameat2(AT_FDCWD, recording_.c_str(), AT_FDCWD, aside.c_str(), RENAME_EXCHANGE) == 0) {
        syncFolder(folder_);
        syncFolder(folderOfPath(recording_));
        return true;
    }
    // These two errors say that the kernel or the file system lacks the exchange; any other is a
    // real failure.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the exchange: three renames, the recording's name empty for a moment.
    const std::string middle = aside + ".x";
    const bool done = ::rename(recording_.c_str(), middle.c_str()) == 0
        && ::rename(aside.c_str(), recording_.c_str()) == 0
        && ::rename(middle.c_str(), aside.c_str()) == 0;
    syncFolder(folder_);
    syncFolder(folderOfPath(recording_));
    return done;
}

// Gives the number for a new step, or 0 when the folder cannot be made. With steps 1 and 2 in
// force and 3 undone, 3 is removed and its number given again.
int UndoJournal::startStep()
{
    if (::mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) {
        return 0;
    }
    int number = 0;
    for (const UndoStep &step : steps()) {
        if (step.undone) {
            // An undone step belongs to the state before the new one and could no longer be redone
            // on top of it.
            removeStep(step);
        } else {
            number = std::max(number, step.number);
        }
    }
    return number + 1;
}

bool UndoJournal::erase(const std::function<bool()> &createNew, int64_t budget, std::string &error,
                        StepKind kind)
{
    // Ends every failure message below, worded for an erase or for a recording made over the old
    // one.
    const std::string nothingDone = kind == StepKind::Replace
        ? " The recording " + recording_ + " was not replaced."
        : std::string(" Nothing was erased.");
    // Starting a step now would remove undone ones and build on a recording that may be half
    // written.
    if (const std::string unfinished = unfinishedSwap(); !unfinished.empty()) {
        error = "The undo journal " + folder_ + " " + unfinished + "." + nothingDone;
        return false;
    }
    const int number = startStep();
    PosixFile file = PosixFile::openForReading(recording_);
    ImageEnd now;
    ImageWriter step;
    const std::string path = pathOf(number, "undo");
    const std::string aside = pathOf(number, "file");
    // The chain stops at the first failure. The image has no records, just the recording's length
    // and date, because the recording itself is kept whole under "file".
    const bool kept = number > 0 && file.isOpen() && currentState(file.fd(), now)
        && step.create(path, {kind, 0, std::time(nullptr), now.length, 0}) && step.finish(now);
    file.close();
    if (!kept || ::rename(recording_.c_str(), aside.c_str()) != 0) {
        error = "The undo journal " + folder_ + " cannot keep the recording: " + why() + "."
            + nothingDone;
        ::unlink(path.c_str());
        return false;
    }
    syncFolder(folder_);
    syncFolder(folderOfPath(recording_));
    // The rename has freed the recording's name for createNew(). If that fails, the old recording
    // gets its name back and the step is dropped.
    if (!createNew()) {
        error
            = "Cannot create the empty recording " + recording_ + ": " + why() + "." + nothingDone;
        ::rename(aside.c_str(), recording_.c_str());
        ::unlink(path.c_str());
        return false;
    }
    // Old steps are given up only once the new recording exists, so a failed erase costs none of
    // them.
    trim(budget);
    return true;
}

// Steps that set no recording aside have no "file"; that unlink then fails and the result is
// ignored.
void UndoJournal::removeStep(const UndoStep &step)
{
    ::unlink(pathOf(step.number, step.undone ? "redo" : "undo").c_str());
    ::unlink(pathOf(step.number, "file").c_str());
}

void UndoJournal::trim(int64_t budget)
{
    std::vector<UndoStep> all = steps();
    int64_t total = 0;
    for (const UndoStep &step : all) {
        total += step.bytes;
    }
    const auto undoSteps = std::ranges::count_if(all, [](const UndoStep &s) { return !s.undone; });
    auto keep = undoSteps;
    for (const UndoStep &step : all) {
        // Goes from the oldest step on and spares the last one in force however large it is. With
        // steps of 40, 30 and 50 and a budget of 90, the total of 120 falls to 80 once the first
        // is gone, and the rest stay.
        if (total <= budget || keep <= 1 || step.undone) {
            break;
        }
        removeStep(step);
        total -= step.bytes;
        --keep;
    }
    syncFolder(folder_);
}

// Moves the whole folder to a name with the local time in it and returns the message for the user.
// recordingTouched changes only the wording.
std::string UndoJournal::setAside(const std::string &problem, bool recordingTouched)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string to = folder_ + ".damaged-" + stamp;
    // With the old name gone, startStep() makes an empty folder for the next step, numbered from 1
    // again.
    const bool moved = ::rename(folder_.c_str(), to.c_str()) == 0;
    return "The undo journal " + folder_ + " is damaged (" + problem + "). "
        + (moved ? "It was set aside as " + to : std::string("It could not be set aside"))
        + "; the recording " + recording_
        + (recordingTouched ? " is left as it is" : " was not changed")
        + ", and undo starts afresh from here.";
}
