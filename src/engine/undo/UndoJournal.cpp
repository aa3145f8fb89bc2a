// The journal's folder, its steps, the identity that ties it to its recording, and the budget.

#include "engine/undo/UndoJournal.h"

#include "engine/format/FreeSpace.h"
#include "engine/format/PosixFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        t = last;
    }
    return (count == 1 ? "track " : "tracks ") + text;
}

std::string nameOfStep(const UndoStep &step)
{
    return UndoJournal::nameOf(step.number, step.undone ? "redo" : "undo");
}

// Every undo step is numbered below every redo step: an undo moves the newest undo step to the
// redo side, a redo the oldest redo step back, and a new step drops the redo side.
bool inOrder(const std::vector<UndoStep> &steps)
{
    const auto undo = newestUndo(steps);
    const auto redo = oldestRedo(steps);
    return !undo || !redo || undo->number < redo->number;
}

int highestNumber(const std::vector<UndoStep> &steps)
{
    return steps.empty() ? 0 : steps.back().number;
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
    case StepKind::Bounce:
        return "bounce writing " + tracksText(tracks);
    }
    return "step";
}

UndoJournal::UndoJournal(std::string recording)
    : recording_(std::move(recording))
    , folder_(folderOf(recording_))
    , freeSpace_(freeBytesBeside)
{
}

std::string UndoJournal::nameOf(int number, const char *suffix)
{
    char name[32];
    std::snprintf(name, sizeof name, "%06d.%s", number, suffix);
    return name;
}

// "000012.undo" and the like: exactly six digits, a dot and a suffix.
bool UndoJournal::parseName(const std::string &name, int &number, std::string &suffix)
{
    if (name.size() < 8 || name[6] != '.'
        || !std::all_of(name.begin(), name.begin() + 6,
                        [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    number = std::stoi(name.substr(0, 6));
    suffix = name.substr(7);
    return number >= 1 && number <= MaxStepNumber;
}

std::vector<UndoJournal::Entry> UndoJournal::entriesOf(const JournalFolder &folder,
                                                       const std::vector<std::string> &suffixes)
{
    std::vector<Entry> found;
    for (const std::string &name : folder.names()) {
        int number = 0;
        std::string suffix;
        if (parseName(name, number, suffix)
            && std::ranges::find(suffixes, suffix) != suffixes.end()) {
            found.push_back({number, suffix});
        }
    }
    return found;
}

std::string UndoJournal::pathOf(int number, const char *suffix) const
{
    return folder_ + "/" + nameOf(number, suffix);
}

std::vector<UndoStep> UndoJournal::steps() const
{
    std::string problem;
    const JournalFolder folder = JournalFolder::open(folder_, problem);
    return folder.isOpen() ? stepsIn(folder) : std::vector<UndoStep> {};
}

std::vector<UndoStep> UndoJournal::stepsIn(const JournalFolder &folder) const
{
    std::vector<UndoStep> found;
    for (const Entry &file : entriesOf(folder, {"undo", "redo"})) {
        if (auto step = stepAt(folder, file.number, file.suffix == "redo")) {
            found.push_back(*step);
        }
    }
    std::ranges::sort(found, {}, &UndoStep::number);
    return found;
}

std::optional<UndoStep> UndoJournal::stepAt(const JournalFolder &folder, int number,
                                            bool undone) const
{
    const std::string name = nameOf(number, undone ? "redo" : "undo");
    std::string problem;
    const PosixFile file = folder.openFile(name, problem);
    if (!file.isOpen()) {
        return std::nullopt;
    }
    const ImageScan scan = scanImage(file.fd(), false);
    if (scan.state == ImageScan::State::Damaged) {
        return std::nullopt;
    }
    UndoStep step {number,           scan.info.kind,
                   scan.info.tracks, scan.info.created,
                   undone,           folder.sizeOf(name) + folder.sizeOf(nameOf(number, "file"))};
    return step;
}

std::optional<UndoStep> newestUndo(const std::vector<UndoStep> &steps)
{
    const auto it = std::ranges::find_if(steps.rbegin(), steps.rend(),
                                         [](const UndoStep &s) { return !s.undone; });
    return it == steps.rend() ? std::nullopt : std::optional(*it);
}

std::optional<UndoStep> oldestRedo(const std::vector<UndoStep> &steps)
{
    const auto it = std::ranges::find_if(steps, &UndoStep::undone);
    return it == steps.end() ? std::nullopt : std::optional(*it);
}

std::optional<UndoStep> UndoJournal::nextUndo() const
{
    return newestUndo(steps());
}

std::optional<UndoStep> UndoJournal::nextRedo() const
{
    return oldestRedo(steps());
}

// Opens the folder for a change and makes sure it is this recording's journal; a journal that
// cannot be (a link, another user's, damaged, kept for another file) is set aside. A journal kept
// before there was an identity gets one now, its steps so far accepted without one.
bool UndoJournal::openForChange(OpenJournal &journal, std::string &error)
{
    std::string problem;
    journal.folder = JournalFolder::open(folder_, problem);
    if (!journal.folder.isOpen()) {
        error = problem.empty() ? std::string() : setAside(problem);
        return false;
    }
    const bool known = readIdentity(journal.folder, journal.identity, problem);
    bool damaged = !known && !problem.empty();
    if (known) {
        problem = bindingProblem(journal);
    }
    if (problem.empty() && !inOrder(stepsIn(journal.folder))) {
        problem = "its undo and redo steps are out of order";
        damaged = true;
    }
    if (!known && problem.empty()) {
        FileBinding present;
        PosixFile file = PosixFile::openForReading(recording_);
        const int32_t unmarked = highestNumber(stepsIn(journal.folder));
        if (!file.isOpen() || !bindingOf(file.fd(), present)) {
            error = "Cannot read " + recording_ + ": " + std::strerror(errno)
                + ". Nothing was changed.";
            return false;
        }
        journal.identity = freshIdentity(present, unmarked);
        if (!writeIdentity(journal.folder, journal.identity)) {
            error = "The undo journal " + folder_ + " cannot be written: " + std::strerror(errno)
                + ". Nothing was changed.";
            return false;
        }
    }
    if (!problem.empty()) {
        journal.folder = {};
        error = setAside(problem, damaged);
        return false;
    }
    return true;
}

// Empty when the journal was kept for the file now at the recording's name. An erase, and its
// undo and redo, put another file at the name before the journal follows it: when the file the
// journal was kept for lies in the journal as an erased recording, the name holds the file that
// erase put there.
std::string UndoJournal::bindingProblem(OpenJournal &journal)
{
    FileBinding present;
    PosixFile file = PosixFile::openForReading(recording_);
    if (!file.isOpen() || !bindingOf(file.fd(), present)) {
        return {}; // nothing there to apply anything to; an erase cut off puts it back
    }
    if (journal.identity.recording.sameFileAs(present)) {
        return {};
    }
    for (const Entry &file : entriesOf(journal.folder, {"file"})) {
        FileBinding erased;
        std::string refusal;
        const PosixFile aside = journal.folder.openFile(nameOf(file.number, "file"), refusal);
        if (aside.isOpen() && bindingOf(aside.fd(), erased)
            && journal.identity.recording.sameFileAs(erased)) {
            journal.identity.recording = present;
            return writeIdentity(journal.folder, journal.identity)
                ? std::string()
                : std::string("it cannot follow the erase: ") + std::strerror(errno);
        }
    }
    return "it was kept for another file than the one now called " + recording_
        + " (the recording was replaced, copied or moved since)";
}

// After an erase or its undo or redo the journal follows the file now at the recording's name.
bool UndoJournal::follow(const JournalFolder &folder, JournalIdentity identity) const
{
    PosixFile file = PosixFile::openForReading(recording_);
    if (!file.isOpen() || !bindingOf(file.fd(), identity.recording)) {
        return false;
    }
    return writeIdentity(folder, identity);
}

std::string imageProblem(const OpenJournal &journal, int number, const ImageScan &scan)
{
    const bool ours = scan.info.marked ? scan.info.journal == journal.identity.id
                                       : number <= journal.identity.unmarkedSteps;
    if (!ours) {
        return "it was not made in this journal";
    }
    return scan.state == ImageScan::State::Complete ? shapeProblem(scan) : std::string();
}

int UndoJournal::startStep(int fd, OpenJournal &journal, std::string &problem)
{
    FileBinding present;
    if (!bindingOf(fd, present)) {
        problem = std::string("the recording cannot be looked at: ") + std::strerror(errno);
        return 0;
    }
    journal.folder = JournalFolder::make(folder_, problem);
    if (!journal.folder.isOpen()) {
        return 0;
    }
    std::string damage;
    bool known = readIdentity(journal.folder, journal.identity, damage);
    if (known) {
        damage = bindingProblem(journal);
    }
    if (!damage.empty()) {
        // The recovery every writer runs first sets such a journal aside; one that turns up since
        // goes the same way, and the step starts a journal of its own.
        setAside(damage);
        journal.folder = JournalFolder::make(folder_, problem);
        if (!journal.folder.isOpen()) {
            return 0;
        }
        known = false;
    }
    std::vector<UndoStep> kept;
    for (const UndoStep &step : stepsIn(journal.folder)) {
        if (step.undone) {
            removeStep(journal.folder, step);
        } else {
            kept.push_back(step);
        }
    }
    const bool full = highestNumber(kept) >= MaxStepNumber;
    if (!known) {
        // A new journal, or one kept before there was an identity: its steps so far carry none.
        journal.identity = freshIdentity(present, highestNumber(kept));
    }
    if (full) {
        renumber(journal.folder, kept);
        journal.identity.unmarkedSteps
            = std::min(journal.identity.unmarkedSteps, highestNumber(kept));
    }
    if ((!known || full) && !writeIdentity(journal.folder, journal.identity)) {
        problem = std::string("cannot be written: ") + std::strerror(errno);
        return 0;
    }
    return highestNumber(kept) + 1;
}

// The steps numbered again from 1, oldest first, so that their order stands at every moment; the
// oldest go when there are more than there are numbers. An erase's file moves before its image:
// mendRenumbering finishes a move cut off between the two.
void UndoJournal::renumber(const JournalFolder &folder, std::vector<UndoStep> &undoSteps)
{
    while (int(undoSteps.size()) >= MaxStepNumber) {
        removeStep(folder, undoSteps.front());
        undoSteps.erase(undoSteps.begin());
    }
    for (size_t i = 0; i < undoSteps.size(); ++i) {
        UndoStep &step = undoSteps[i];
        const int to = int(i) + 1;
        if (step.number == to) {
            continue;
        }
        folder.rename(nameOf(step.number, "file"), nameOf(to, "file"));
        folder.rename(nameOf(step.number, "undo"), nameOf(to, "undo"));
        step.number = to;
    }
    folder.sync();
}

void UndoJournal::mendRenumbering(const JournalFolder &folder)
{
    const std::vector<UndoStep> all = stepsIn(folder);
    for (const Entry &file : entriesOf(folder, {"file"})) {
        const int number = file.number;
        if (std::ranges::any_of(all, [&](const UndoStep &s) { return s.number == number; })) {
            continue;
        }
        const auto owner = std::ranges::find_if(
            all, [&](const UndoStep &s) { return s.number > number && !s.undone; });
        if (owner != all.end() && owner->kind == StepKind::Erase
            && !folder.exists(nameOf(owner->number, "file"))) {
            folder.rename(nameOfStep(*owner), nameOf(number, "undo"));
            folder.sync();
        }
    }
}

void UndoJournal::removeStep(const JournalFolder &folder, const UndoStep &step)
{
    folder.remove(nameOfStep(step));
    folder.remove(nameOf(step.number, "file"));
}

void UndoJournal::trim(int64_t budget)
{
    std::string problem;
    const JournalFolder folder = JournalFolder::open(folder_, problem);
    if (!folder.isOpen()) {
        return;
    }
    std::vector<UndoStep> all = stepsIn(folder);
    int64_t total = 0;
    for (const UndoStep &step : all) {
        total += step.bytes;
    }
    const auto undoSteps = std::ranges::count_if(all, [](const UndoStep &s) { return !s.undone; });
    auto keep = undoSteps;
    for (const UndoStep &step : all) {
        if (total <= budget || keep <= 1 || step.undone) {
            break;
        }
        removeStep(folder, step);
        total -= step.bytes;
        --keep;
    }
    folder.sync();
}

std::string UndoJournal::damagedStep(int number, const std::string &problem)
{
    return setAside("step " + std::to_string(number) + ": "
                        + (problem.empty() ? "it was never closed" : problem),
                    true);
}

std::string UndoJournal::setAside(const std::string &problem, bool damaged, bool recordingTouched)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Named after the recording as the folder is, so a long name is cut short to fit as well.
    const auto asideName = [&](int n) {
        std::string suffix = ".undo.damaged-";
        suffix += stamp;
        if (n > 1) {
            suffix += '-';
            suffix += std::to_string(n);
        }
        return sideFileName(recording_, "", suffix);
    };
    std::string to = asideName(1);
    struct stat st
    {
    };
    for (int n = 2; ::lstat(to.c_str(), &st) == 0 && n < 100; ++n) {
        to = asideName(n);
    }
    // The name itself moves, whatever it is: a link is set aside as a link.
    const bool moved = ::rename(folder_.c_str(), to.c_str()) == 0;
    const std::string reason = moved ? std::string() : std::strerror(errno);
    const std::string text = "The undo journal " + folder_
        + (damaged ? " is damaged (" : " cannot be used (") + problem + "). ";
    if (moved) {
        return text + "It was set aside as " + to + "; the recording " + recording_
            + (recordingTouched ? " is left as it is" : " was not changed")
            + ", and undo starts afresh from here.";
    }
    return text + "It could not be set aside (" + reason + "), so its steps stay where they are; "
        + "the recording " + recording_
        + (recordingTouched ? " is left as it is." : " was not changed.");
}
