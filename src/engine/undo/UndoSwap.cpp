// Undo and redo as the swap of an image for the image of what it replaces, and erase as a step.

#include "engine/undo/UndoJournal.h"

#include "engine/format/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Limit handed to forEachPiece for both capturing and applying, so buffers are sized by a piece
// and a record of many megabytes costs no more memory than a small one.
constexpr int64_t applyPiece = 1 << 20;

// Call this right after the failing call, before anything else can change errno. EIO stands in
// when errno is 0, so that a failure is not reported with the text for success.
std::string why()
{
    return std::strerror(errno != 0 ? errno : EIO);
}

// Reads bytes at offset of the recording, or says why not: a short read is the recording cut
// shorter by some other program, not a failure of the system.
std::string readRecording(int fd, std::span<uint8_t> bytes, int64_t offset)
{
    const int64_t got = readUpToAt(fd, bytes, offset);
    if (got < 0) {
        return std::strerror(errno);
    }
    if (got < int64_t(bytes.size())) {
        return "the recording ends at byte " + std::to_string(lengthOfOpenFile(fd))
            + ", before the bytes to keep (another program cut it)";
    }
    return {};
}

// One record of the swap image: the recording's present bytes of an extent, read and written in
// pieces. Empty, or why not.
std::string captureExtent(int fd, const Extent &extent, ImageWriter &writer)
{
    // Declared outside the callback so that their memory is reused from piece to piece.
    std::vector<uint8_t> span;
    std::vector<uint8_t> data;
    std::string failure;
    if (!writer.beginRecord(extent)) {
        return why();
    }
    // The callback's result tells forEachPiece whether to go on. Its own result is not looked at
    // here, because failure already carries the outcome and the reason.
    forEachPiece(extent, applyPiece, [&](const Extent &piece, int64_t) {
        // span takes the whole stretch of the recording that the piece covers, data just the bytes
        // of its lanes, which gatherLanes packs together. The image stores the packed form, and
        // applyScanned spreads it out again.
        span.resize(static_cast<size_t>(piece.span()));
        data.resize(static_cast<size_t>(piece.dataBytes()));
        failure = readRecording(fd, span, piece.offset);
        if (failure.empty()) {
            gatherLanes(piece, span, data.data());
            if (!writer.addPiece(data)) {
                failure = why();
            }
        }
        return failure.empty();
    });
    // A record is closed only when each of its pieces went in. After a failure it stays open, and
    // keepSwapImage deletes the whole image.
    if (failure.empty() && !writer.endRecord()) {
        failure = why();
    }
    return failure;
}

} // namespace

// The flag is cleared first, so that the early returns in takeBack do not leave an old value in
// it. When it comes back true, the missing room is that of the redo image, which undoWithoutRedo
// does not write.
bool UndoJournal::undo(std::string &error, bool *noRoomForRedo)
{
    if (noRoomForRedo != nullptr) {
        *noRoomForRedo = false;
    }
    return takeBack(false, true, error, noRoomForRedo);
}

// For a step that keeps a whole file the redo survives even here: swap hands such a step to
// swapFiles before it looks at keepOther.
bool UndoJournal::undoWithoutRedo(std::string &error)
{
    return takeBack(false, false, error, nullptr);
}

// There is no flag for missing room here: a redo that cannot keep its undo image fails with the
// error text alone.
bool UndoJournal::redo(std::string &error)
{
    return takeBack(true, true, error, nullptr);
}

// An undo or redo left unfinished for want of room is finished first, or nothing is done.
bool UndoJournal::takeBack(bool redo, bool keepOther, std::string &error, bool *noRoomForOther)
{
    // Even when recover succeeds the call returns false, with its notes as the error, so the
    // caller has to ask again for the undo or redo it wanted.
    if (!unfinishedSwap().empty()) {
        error.clear();
        for (const std::string &note : recover()) {
            error += note + "\n";
        }
        error += "Nothing else was done.";
        return false;
    }
    const std::string nothing
        = "There is nothing to " + std::string(redo ? "redo" : "undo") + " in " + recording_ + ".";
    OpenJournal journal;
    if (!openForChange(journal, error)) {
        // An empty error from openForChange is reported as nothing to undo or redo rather than as
        // a fault.
        error = error.empty() ? nothing : error;
        return false;
    }
    const std::vector<UndoStep> all = stepsIn(journal.folder);
    // Undo works back from the newest step and redo forward from the oldest undone one, because
    // swapBytes accepts an image only if the state it ends in is the present state of the
    // recording.
    const std::optional<UndoStep> step = redo ? oldestRedo(all) : newestUndo(all);
    if (!step) {
        error = nothing;
        return false;
    }
    return swap(journal, *step, keepOther, error, noRoomForOther);
}

// The image is read through whole, every checksum tested and its shape checked, before a byte of
// the recording moves.
bool UndoJournal::swap(const OpenJournal &journal, const UndoStep &step, bool keepOther,
                       std::string &error, bool *noRoomForOther)
{
    // Such a step changes places with a file set aside, so there are no records to scan and no
    // bytes to find room for. keepOther and noRoomForOther play no part in it.
    if (keepsWholeFile(step.kind)) {
        return swapFiles(journal, step, error);
    }
    std::string problem;
    const PosixFile image
        = journal.folder.openFile(nameOf(step.number, step.undone ? "redo" : "undo"), problem);
    ImageScan scan;
    if (image.isOpen()) {
        scan = scanImage(image.fd());
        // Only a complete image is compared with the journal and the step number. An incomplete
        // one is refused with the scan's own reason, or as never closed when the scan gives none.
        problem = scan.state != ImageScan::State::Complete
            ? (scan.problem.empty() ? "it was never closed" : scan.problem)
            : imageProblem(journal, step.number, scan);
    }
    if (!problem.empty()) {
        error = damagedStep(step.number, problem);
        return false;
    }
    return swapBytes(journal, step, scan, keepOther, error, noRoomForOther);
}

// The order is check, keep, apply, finish. Undoing step 7 reads its "undo" image, writes what will
// be replaced to "toredo", applies the "undo" image, then removes it and renames "toredo" to
// "redo". A redo does the same with "redo", "toundo" and "undo".
bool UndoJournal::swapBytes(const OpenJournal &journal, const UndoStep &step, const ImageScan &scan,
                            bool keepOther, std::string &error, bool *noRoomForOther)
{
    PosixFile file = PosixFile::openForReading(recording_);
    ImageEnd now;
    if (!file.isOpen() || !currentState(file.fd(), now)) {
        error = "Cannot read " + recording_ + ": " + why() + ". Nothing was changed.";
        return false;
    }
    // scan.end is the state the recording had when the image was closed. keepSwapImage closes its
    // image with the state the apply will leave, so the same test holds when the step is later
    // taken the other way.
    if (now.length != scan.end.length || now.date != scan.end.date) {
        error = "The recording " + recording_ + " was changed after the " + step.name()
            + " by other means than Tamrix (its length or creation date differ); taking the step "
              "back now would mix two recordings. Nothing was changed.";
        return false;
    }
    const JournalFolder &folder = journal.folder;
    const std::string imageName = nameOf(step.number, step.undone ? "redo" : "undo");
    const std::string swapName = nameOf(step.number, step.undone ? "toundo" : "toredo");
    const std::string doing = std::string(step.undone ? "redo" : "undo") + " the " + step.name();
    // Both needs are judged together, but a shortage for the image counts only if the other side
    // is to be kept, which is why imageShort is tested after the keepOther branch.
    const RoomVerdict room
        = roomFor(needsOfApply(scan, file.fd()), recording_, folder_ + "/" + swapName, freeSpace_);
    if (!room.applyShort.empty()) {
        error = "There is no room to " + doing + ": " + room.applyShort + ". Nothing was changed.";
        return false;
    }
    if (!keepOther) {
        file.close();
        return applyWithoutSwap(journal, step, scan, error);
    }
    if (!room.imageShort.empty()) {
        error = "There is no room to " + doing + " and keep the way back ("
            + (step.undone ? "undo" : "redo") + "): " + room.imageShort + ". Nothing was changed.";
        if (noRoomForOther != nullptr) {
            *noRoomForOther = true;
        }
        return false;
    }
    // The way back must be complete and synced before the first byte of the recording changes,
    // since the recovery below relies on it.
    if (!keepSwapImage(journal, step, file.fd(), scan, now, error, noRoomForOther)) {
        return false;
    }
    file.close();
    std::string cause;
    if (!applyWithRoom(folder, imageName, scan, cause)) {
        // The image just kept holds every byte the apply was to overwrite.
        std::string problem;
        const PosixFile backFile = folder.openFile(swapName, problem);
        // Scanned afresh from the folder, because applying it needs the places of its records,
        // which the writer does not hand over.
        const ImageScan back = backFile.isOpen() ? scanImage(backFile.fd()) : ImageScan {};
        std::string ignored;
        if (back.state == ImageScan::State::Complete
            && applyWithRoom(folder, swapName, back, ignored)) {
            // The step's own image was not touched, so once the recording is put back the same
            // undo or redo can be tried again.
            folder.remove(swapName);
            folder.sync();
            error = "Cannot write to " + recording_ + ": " + cause
                + ". The recording was put back as it was; nothing was changed.";
        } else {
            // Both images stay in the folder, as finishing the repair later needs them.
            error = "Cannot write to " + recording_ + ": " + cause
                + ". Open it again to finish putting it back.";
        }
        return false;
    }
    finishSwap(folder, step);
    return true;
}

// The image that takes the apply back: what the apply overwrites, and what lies past the length
// it gives the recording.
bool UndoJournal::keepSwapImage(const OpenJournal &journal, const UndoStep &step, int fd,
                                const ImageScan &scan, const ImageEnd &now, std::string &error,
                                bool *noRoomForOther)
{
    const JournalFolder &folder = journal.folder;
    const std::string imageName = nameOf(step.number, step.undone ? "redo" : "undo");
    const std::string swapName = nameOf(step.number, step.undone ? "toundo" : "toredo");
    // The state the recording will have after the apply: the length from the applied image, and
    // the present date unless dateAfterApply finds another. It is what swapBytes compares when
    // this new image is applied in its turn.
    ImageEnd after {scan.info.length, now.date};
    std::string failure;
    {
        const PosixFile image = folder.openFile(imageName, failure);
        if (image.isOpen() && !dateAfterApply(image.fd(), scan, after.date)) {
            failure = why();
        }
    }
    ImageWriter writer;
    // A file left under this name by an earlier attempt has to go before a new one is created.
    folder.remove(swapName);
    // The header takes the present length, the one to return to. With a recording of 1000 bytes
    // and an applied image of length 800, the header says 1000 and the closing state says 800.
    if (failure.empty()
        && !writer.create(
            folder.createFile(swapName),
            {step.kind, step.tracks, step.created, now.length, 0, true, journal.identity.id})) {
        failure = why();
    }
    for (const ImageScan::Record &record : scan.records) {
        // Bytes past the present end do not exist yet, so there is nothing to keep of them. With a
        // recording of 800 bytes, a record for 700 to 900 is captured as 700 to 800.
        const Extent e = record.extent.clippedTo(now.length);
        if (failure.empty() && e.dataBytes() > 0) {
            failure = captureExtent(fd, e, writer);
        }
    }
    // The apply will cut these bytes off. Records lie inside the new length and the tail begins at
    // it, so nothing is kept twice. When the apply makes the recording longer, there is no tail.
    for (const Extent &e : tailPieces(fd, scan.info.length, now.length)) {
        if (failure.empty()) {
            failure = captureExtent(fd, e, writer);
        }
    }
    // Copied before later calls can change errno: failure holds just the text, while isRoomError
    // needs the number.
    int reason = errno;
    if (failure.empty() && !writer.finish(after)) {
        reason = errno;
        failure = why();
    }
    if (failure.empty()) {
        // Makes the image's entry in the folder durable before the caller begins to overwrite the
        // recording.
        folder.sync();
        return true;
    }
    error = "The undo journal " + folder_ + " cannot keep what the "
        + std::string(step.undone ? "redo" : "undo") + " would replace: " + failure
        + ". Nothing was changed.";
    // Reported for an undo alone, as there is no way to redo without keeping the undo.
    if (noRoomForOther != nullptr && !step.undone) {
        *noRoomForOther = isRoomError(reason);
    }
    folder.remove(swapName);
    return false;
}

// The user gave up the redo: the redo side goes first (it would follow from a state no longer
// kept), then the image is renamed so that a crash in the middle finishes it on the next open.
bool UndoJournal::applyWithoutSwap(const OpenJournal &journal, const UndoStep &step,
                                   const ImageScan &scan, std::string &error)
{
    const JournalFolder &folder = journal.folder;
    for (const UndoStep &other : stepsIn(folder)) {
        if (other.undone) {
            removeStep(folder, other);
        }
    }
    // Works for an undo only, since the rename starts from the "undo" name. The separate name
    // marks an image whose apply has begun and which has no "toredo" beside it.
    const std::string applying = nameOf(step.number, "noredo");
    if (!folder.rename(nameOf(step.number, "undo"), applying)) {
        error = "The undo journal " + folder_ + " cannot be changed: " + why()
            + ". The recording was not changed.";
        return false;
    }
    // The new name has to be on disk before the first byte of the recording changes, or a crash
    // could leave a half-applied image still named as an untouched step.
    folder.sync();
    std::string cause;
    if (!applyWithRoom(folder, applying, scan, cause)) {
        error = "Cannot write to " + recording_ + ": " + cause
            + ". Open it again to finish the undo.";
        return false;
    }
    // applyScanned has already flushed the recording, so the image is no longer needed to finish
    // the undo.
    folder.remove(applying);
    folder.sync();
    return true;
}

// An apply that starts only with the room for it, so that it is not cut off half-way.
bool UndoJournal::applyWithRoom(const JournalFolder &folder, const std::string &imageName,
                                const ImageScan &scan, std::string &cause)
{
    PosixFile file = PosixFile::openForReading(recording_);
    // Measured again because the swap image, written since the first check, may have used up room
    // on the same disk.
    SwapNeeds needs = needsOfApply(scan, file.fd());
    file.close();
    // This call writes no image, so just the recording's own needs count.
    needs.imageBytes = 0;
    const RoomVerdict room = roomFor(needs, recording_, folder_ + "/" + imageName, freeSpace_);
    if (!room.applyShort.empty()) {
        cause = room.applyShort;
        // Lets errno agree with cause, as no system call has failed here to set it.
        errno = ENOSPC;
        return false;
    }
    if (!applyScanned(folder, imageName, scan)) {
        cause = why();
        return false;
    }
    return true;
}

// Writes an image's records back, the last first, so that bytes a step overwrote twice get the
// oldest copy, and gives the recording the image's length. Every record was checked to lie inside
// that length before this begins; each goes in pieces, so no record sizes a buffer.
bool UndoJournal::applyScanned(const JournalFolder &folder, const std::string &imageName,
                               const ImageScan &scan)
{
    // Each record goes to a fixed offset, so an apply that was cut off can be run again from the
    // start with the same result.
    std::string problem;
    const PosixFile image = folder.openFile(imageName, problem);
    PosixFile target = PosixFile::openForReadWrite(recording_);
    if (!image.isOpen() || !target.isOpen()) {
        return false;
    }
    const int64_t length = lengthOfOpenFile(target.fd());
    // Growing comes first, because a record with lanes reads the recording before writing it, and
    // that read would fall short past the old end. The added bytes read as zero.
    if (length < scan.info.length && ::ftruncate(target.fd(), scan.info.length) != 0) {
        return false;
    }
    std::vector<uint8_t> span;
    std::vector<uint8_t> data;
    // If the first record holds bytes 100 to 200 and a later one 150 to 250, the first is written
    // last and its copy of 150 to 200 stays.
    for (auto it = scan.records.rbegin(); it != scan.records.rend(); ++it) {
        const bool written = forEachPiece(it->extent, applyPiece, [&](const Extent &e, int64_t at) {
            data.resize(static_cast<size_t>(e.dataBytes()));
            span.resize(static_cast<size_t>(e.span()));
            // A read that meets the end of a file sets no errno. Clearing it here lets such a
            // short read be told from a system error and reported as EIO.
            errno = 0;
            // With lanes set, the piece covers bytes that are not in the image. They are read from
            // the recording first, so that writing the whole span puts them back unchanged.
            if (!readExactlyAt(image.fd(), data, it->dataAt + at)
                || (e.lanes != 0 && !readExactlyAt(target.fd(), span, e.offset))) {
                errno = errno != 0 ? errno : EIO;
                return false;
            }
            scatterLanes(e, data.data(), span);
            return writeExactlyAt(target.fd(), span, e.offset);
        });
        if (!written) {
            return false;
        }
    }
    // This cuts a recording that was longer. Success is reported only after the flush and a good
    // close, because the callers then delete the image that could repeat the work.
    return ::ftruncate(target.fd(), scan.info.length) == 0 && ::fdatasync(target.fd()) == 0
        && target.close();
}

// The image applied: the old one goes, the new one takes its side.
void UndoJournal::finishSwap(const JournalFolder &folder, const UndoStep &step)
{
    // After an undo "undo" goes and "toredo" becomes "redo"; after a redo "redo" goes and "toundo"
    // becomes "undo". Call it only when the recording is flushed, as it deletes the image just
    // applied.
    folder.remove(nameOf(step.number, step.undone ? "redo" : "undo"));
    folder.rename(nameOf(step.number, step.undone ? "toundo" : "toredo"),
                  nameOf(step.number, step.undone ? "undo" : "redo"));
    folder.sync();
}

// The recording and the file set aside trade names, so the same exchange serves undo and redo:
// whichever file was replaced is then the one kept aside.
bool UndoJournal::swapFiles(const OpenJournal &journal, const UndoStep &step, std::string &error)
{
    const JournalFolder &folder = journal.folder;
    const std::string aside = nameOf(step.number, "file");
    const std::string swapName = nameOf(step.number, step.undone ? "toundo" : "toredo");
    // Put at the recording's name, a link, another user's file or a file with another name would
    // take the next writes elsewhere.
    if (const std::string refusal
        = folder.exists(aside) ? folder.refusalOf(aside, true) : "the erased recording is missing";
        !refusal.empty()) {
        error = damagedStep(step.number, aside + ": " + refusal);
        return false;
    }
    // An exchange moves names, not inodes. The inode number noted in the swap image therefore
    // shows which of the two names the kept file has at any moment.
    struct stat st
    {
    };
    ::fstatat(folder.fd(), aside.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    // This image has no records. It marks the exchange as under way and must be on disk before the
    // names change.
    ImageWriter intent;
    folder.remove(swapName);
    if (!intent.create(folder.createFile(swapName),
                       {step.kind, step.tracks, step.created, 0, uint64_t {st.st_ino}, true,
                        journal.identity.id})
        || !intent.finish({})) {
        error = "The undo journal " + folder_ + " cannot be written: " + why()
            + ". Nothing was changed.";
        folder.remove(swapName);
        return false;
    }
    folder.sync();
    if (!folder.exchange(aside, recording_)) {
        error = "Cannot exchange " + recording_ + " with its erased copy: " + why()
            + ". Nothing was changed.";
        folder.remove(swapName);
        return false;
    }
    follow(folder, journal.identity);
    finishSwap(folder, step);
    return true;
}

// The old recording is moved into the journal folder, not copied, and createNew must then make a
// new one at its old name. On failure the old file keeps its name or is given it back.
bool UndoJournal::erase(const std::function<bool()> &createNew, int64_t budget, std::string &error,
                        StepKind kind)
{
    const std::string nothingDone = kind == StepKind::Replace
        ? " The recording " + recording_ + " was not replaced."
        : std::string(" Nothing was erased.");
    // Unlike takeBack, this does not run recover; it refuses until the unfinished swap is dealt
    // with.
    if (const std::string unfinished = unfinishedSwap(); !unfinished.empty()) {
        error = "The undo journal " + folder_ + " " + unfinished + "." + nothingDone;
        return false;
    }
    PosixFile file = PosixFile::openForReading(recording_);
    OpenJournal journal;
    std::string problem;
    const int number = file.isOpen() ? startStep(file.fd(), journal, problem) : 0;
    ImageEnd now;
    ImageWriter step;
    const std::string image = nameOf(number, "undo");
    const std::string aside = nameOf(number, "file");
    // A number of 0 means no step was started, and the chain stops before it creates anything. The
    // image holds no records, just the length and date of the recording being set aside.
    const bool kept = number > 0 && currentState(file.fd(), now)
        && step.create(journal.folder.createFile(image),
                       {kind, 0, std::time(nullptr), now.length, 0, true, journal.identity.id})
        && step.finish(now);
    file.close();
    // A rename cannot cross file systems, so the journal folder has to be on the same one as the
    // recording.
    if (!kept
        || ::renameat(AT_FDCWD, recording_.c_str(), journal.folder.fd(), aside.c_str()) != 0) {
        error = "The undo journal " + folder_ + " cannot keep the recording: "
            + (problem.empty() ? why() : problem) + "." + nothingDone;
        if (journal.folder.isOpen()) {
            journal.folder.remove(image);
        }
        return false;
    }
    journal.folder.sync();
    // If this fails, the rename below also replaces whatever createNew may have left at the
    // recording's name.
    if (!createNew()) {
        error
            = "Cannot create the empty recording " + recording_ + ": " + why() + "." + nothingDone;
        ::renameat(journal.folder.fd(), aside.c_str(), AT_FDCWD, recording_.c_str());
        journal.folder.remove(image);
        return false;
    }
    follow(journal.folder, journal.identity);
    // Left to the end, so that an erase that fails does not cost older steps.
    trim(budget);
    return true;
}
