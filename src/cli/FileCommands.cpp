// info, create and set: the recording's header, read, made and changed.

#include "cli/CliError.h"
#include "cli/CliHost.h"
#include "cli/Commands.h"
#include "cli/HeaderReport.h"
#include "cli/RecordingFile.h"
#include "cli/WriterLock.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/RecordTrackLimit.h"
#include "engine/format/PosixFile.h"
#include "engine/format/Windows1252.h"
#include "engine/undo/UndoJournal.h"
#include "settings/TitleFromFileName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The header of a recording goes through an engine object without any wave service.
struct HeaderSession
{
    // The engine object is built from host, so host must be declared first: members are
    // constructed in this order and destroyed in reverse.
    CliHost host {nullptr};
    OvWaveMultitrack recording {host};
};

// Only the last part of the path counts, so the directories never get into the title. create uses
// this when no title is given.
std::string defaultTitle(const std::string &path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    return TitleFromFileName(QString::fromStdString(name)).toStdString();
}

// The engine's header rewrite keeps the title the file had; a new one is written into the
// header in place.
void writeTitle(const std::string &path, const std::string &title)
{
    // Opened for both directions, as the whole header is read, changed in memory and written back
    // at offset 0.
    PosixFile file = PosixFile::openForReadWrite(path);
    WaveFileHeader::Bytes bytes;
    if (!file.isOpen() || !readExactlyAt(file.fd(), bytes, 0)) {
        throw failure("cannot update the title of " + path + ": " + std::strerror(errno));
    }
    WaveFileHeader header = WaveFileHeader::fromBytes(bytes);
    // Windows-1252 takes one byte for each character, so a cut at the end of the field cannot
    // split one.
    const std::string encoded = utf8ToWindows1252(title);
    // The field has a fixed width. Spaces go in first so that a short title leaves no tail of the
    // old one: "Demo" over "Old song" would otherwise read "Demosong". A title longer than the
    // field is cut.
    header.Title.fill(' ');
    std::copy_n(encoded.begin(), std::min(encoded.size(), header.Title.size()),
                header.Title.begin());
    const WaveFileHeader::Bytes updated = header.toBytes();
    // A failed close counts as a failed update, since some file systems report a write error only
    // then.
    if (!writeExactlyAt(file.fd(), updated, 0) || !file.close()) {
        throw failure("cannot update the title of " + path + ": " + std::strerror(errno));
    }
}

// The changes of one --track group.
struct TrackChange
{
    // Counts from 1; the 0 lasts only until readSetRequest stores the parsed number.
    int track = 0;
    // An empty optional means the option was not given and the recording keeps its setting. A
    // plain 0 or false could not say that, as both are settings to apply.
    std::optional<int> volume;
    std::optional<int> pan;
    std::optional<bool> play;
    std::optional<bool> record;
};

struct SetRequest
{
    std::vector<TrackChange> tracks;
    std::optional<int> playbackMode;
    std::optional<int> recordMode;
    std::optional<bool> protect;
    std::optional<std::string> title;
    // In hundredths of a beat a minute; an empty one ("off") removes the tempo.
    std::optional<std::optional<int32_t>> tempo;
    std::optional<int32_t> beats;

    bool changesHeader() const
    {
        return !tracks.empty() || playbackMode || recordMode || protect || title;
    }
    bool changesTempo() const { return tempo || beats; }
};

std::optional<int32_t> readTempoValue(const std::string &text)
{
    if (text == "off") {
        return std::nullopt;
    }
    const std::optional<int32_t> hundredths = parseTempo(text);
    if (!hundredths) {
        throw usageError("--tempo takes 20 to 300 beats a minute, to 0.01 (e.g. 120 or 92.5), or "
                         "off");
    }
    return hundredths;
}

// Makes a repeated option an error instead of letting the last one win. For a track option the
// field belongs to the current group, so --volume may come once after each --track.
template<typename T> void setOnce(std::optional<T> &field, T value, const std::string &option)
{
    if (field) {
        throw usageError("--" + option + " is given twice");
    }
    field = value;
}

// The option applies to the track of the last --track.
bool readTrackOption(SetRequest &request, const CommandLine::Option &option)
{
    const std::string &name = option.name;
    if (name != "volume" && name != "pan" && name != "play" && name != "record") {
        // False means the option is none of the four and the caller should try the others; a bad
        // value or a missing --track throws instead.
        return false;
    }
    if (request.tracks.empty()) {
        throw usageError("--" + name + " needs a --track before it");
    }
    TrackChange &change = request.tracks.back();
    if (name == "volume") {
        // set goes up to 256, while headerProblem accepts up to 512 in a file, so a loaded volume
        // can be higher than what can be given here.
        setOnce(change.volume, parseIntInRange(option.value, 0, 256, name), name);
    } else if (name == "pan") {
        setOnce(change.pan, parseIntInRange(option.value, -32, 32, name), name);
    } else if (name == "play") {
        setOnce(change.play, parseOnOff(option.value, name), name);
    } else {
        setOnce(change.record, parseOnOff(option.value, name), name);
    }
    return true;
}

SetRequest readSetRequest(const CommandLine &line)
{
    SetRequest request;
    for (const CommandLine::Option &option : line.options) {
        const std::string &name = option.name;
        if (readTrackOption(request, option)) {
            continue;
        }
        if (name == "track") {
            TrackChange change;
            change.track = parseIntInRange(option.value, 1, 8, name);
            request.tracks.push_back(change);
        } else if (name == "playback-mode") {
            setOnce(request.playbackMode, parseChannelMode(option.value, name), name);
        } else if (name == "record-mode") {
            setOnce(request.recordMode, parseChannelMode(option.value, name), name);
        } else if (name == "protect") {
            setOnce(request.protect, parseOnOff(option.value, name), name);
        } else if (name == "title") {
            setOnce(request.title, option.value, name);
        } else if (name == "tempo") {
            setOnce(request.tempo, readTempoValue(option.value), name);
        } else if (name == "beats") {
            setOnce(request.beats,
                    parseIntInRange(option.value, Tempo::MinBeats, Tempo::MaxBeats, name), name);
        } else {
            throw usageError("unknown option --" + name);
        }
    }
    if (!request.changesHeader() && !request.changesTempo()) {
        throw usageError("set needs something to change");
    }
    if (request.beats && request.tempo && !*request.tempo) {
        throw usageError("--beats cannot go with --tempo off");
    }
    return request;
}

// Changes the engine object for the options that were given. The file's header is rewritten later,
// by the UpdateWaveFileHeader call in setCommand, so the usage errors thrown here come before
// that.
void applyTrackChange(OvWaveMultitrack &recording, const TrackChange &change)
{
    if (change.track > recording.NoOfTracks()) {
        throw usageError("--track " + std::to_string(change.track) + ": the recording has "
                         + std::to_string(recording.NoOfTracks()) + " tracks");
    }
    const int t = change.track;
    if (change.volume) {
        recording.setTrackPlaybackVolume(t, *change.volume);
    }
    if (change.pan) {
        recording.setTrackPlaybackPan(t, *change.pan);
    }
    if (change.play) {
        // On is stored as -1 and off as 0, the two values headerProblem accepts; a bool passed
        // straight through would become 1 and fail that check.
        recording.setTrackPlaybackSetting(t, *change.play ? -1 : 0);
    }
    if (change.record) {
        recording.setTrackRecordSetting(t, *change.record ? -1 : 0);
    }
}

int recordTrackCount(const OvWaveMultitrack &recording)
{
    int count = 0;
    for (int t = 1; t <= recording.NoOfTracks(); ++t) {
        count += recording.TrackRecordSetting(t) != 0 ? 1 : 0;
    }
    return count;
}

void applySetRequest(OvWaveMultitrack &recording, const SetRequest &request)
{
    bool recordAdded = false;
    for (const TrackChange &change : request.tracks) {
        applyTrackChange(recording, change);
        recordAdded = recordAdded || change.record.value_or(false);
    }
    if (recordAdded && tooManyRecordTracks(recordTrackCount(recording))) {
        throw usageError(recordTrackLimitMessage);
    }
    if (request.playbackMode) {
        recording.setPlaybackMode(*request.playbackMode);
    }
    if (request.recordMode) {
        recording.setRecordMode(*request.recordMode);
    }
    if (request.protect) {
        recording.setProtectTab(*request.protect);
        // Protecting releases every record selection, as the protect tab does in the window.
        if (*request.protect) {
            for (int t = 1; t <= OvWaveMultitrack::MaxTrackEntries; ++t) {
                recording.setTrackRecordSetting(t, 0);
            }
        }
    }
    recording.Update();
}

// Takes the name for a new recording, atomically: it fails when anything has the name already,
// so what a failed create removes afterwards can only be what this command made.
void claimNewFile(const std::string &path)
{
    // O_CREAT with O_EXCL makes the test and the creation one step and refuses a symbolic link
    // too, even one that leads nowhere. The umask narrows the 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // There is no way to answer the program's overwrite question here, so the answer is No.
        throw failure(path + " already exists; it is left as it is");
    }
    if (fd < 0) {
        throw failure("cannot create " + path + ": " + std::strerror(errno));
    }
    ::close(fd);
}

// What a create that failed after the claim leaves is at most a torn header; it would make the
// retry fail with "already exists".
void removeFailedCreate(const std::string &path)
{
    // lstat looks at the name itself, so a symbolic link found there fails the regular file test
    // and stays.
    struct stat status = {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_size <= off_t(WaveFileHeader::Size)) {
        ::unlink(path.c_str());
    }
}

} // namespace

int infoCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE"});
    allowOptions(line, {});
    HeaderSession session;
    loadRecording(session.recording, line.positionals[0]);
    loadTempo(session.recording);
    writeHeaderReport(session.recording, std::cout);
    return 0;
}

int createCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE"});
    allowOptions(line, {"tracks", "rate", "title", "author"});
    const std::string &path = line.positionals[0];
    const auto tracks = optionValue(line, "tracks");
    const auto rate = optionValue(line, "rate");
    if (!tracks || !rate) {
        throw usageError(std::string("create needs ") + (!tracks ? "--tracks" : "--rate"));
    }
    HeaderSession session;
    OvWaveMultitrack &recording = session.recording;
    recording.setNoOfTracks(parseIntInRange(*tracks, 1, 8, "tracks"));
    recording.setSampleRate(parseSampleRate(*rate, "rate"));
    const auto lock = lockNewName(path);
    claimNewFile(path);
    // What a removed recording of that name left in its journal would be offered as this one's
    // steps.
    UndoJournal::discard(path);
    // Nor is the tempo of a recording gone from this name.
    std::string kept;
    writeTempo(path, std::nullopt, kept);
    recording.setRecordingFileName(path);
    recording.setTitle(optionValue(line, "title").value_or(defaultTitle(path)));
    recording.setAuthor(optionValue(line, "author").value_or(""));
    recording.setPlaybackMode(2);
    recording.setRecordMode(2);
    errno = 0;
    if (!recording.CreateFile()) {
        const int error = errno;
        removeFailedCreate(path);
        throw failure("cannot create " + path + ": " + std::strerror(error));
    }
    return 0;
}

// The tempo beside the recording, as the request changes it. The sound is not touched, so a
// protected recording takes a tempo as it takes a fader: protection keeps the sound.
void applyTempo(OvWaveMultitrack &recording, const SetRequest &request)
{
    loadTempo(recording);
    std::optional<Tempo> tempo = recording.RecordingTempo();
    if (request.tempo && !*request.tempo) {
        tempo.reset();
    } else if (request.tempo) {
        tempo = Tempo {**request.tempo, tempo ? tempo->beatsPerBar : Tempo {}.beatsPerBar};
    }
    if (request.beats) {
        if (!tempo) {
            throw usageError("--beats needs a tempo: the recording has none, so give --tempo too");
        }
        tempo->beatsPerBar = *request.beats;
    }
    std::string error;
    if (!writeTempo(recording.RecordingFileName(), tempo, error)) {
        throw failure("the tempo was not kept: " + error);
    }
}

int setCommand(const CommandLine &line)
{
    expectPositionals(line, {"FILE"});
    const SetRequest request = readSetRequest(line);
    const std::string &path = line.positionals[0];
    const auto lock = lockForWriting(path);
    HeaderSession session;
    loadRecording(session.recording, path);
    if (request.changesHeader()) {
        applySetRequest(session.recording, request);
        // The engine says why in its own message.
        if (!session.recording.UpdateWaveFileHeader()) {
            return ExitFailed;
        }
    }
    if (request.title) {
        writeTitle(path, *request.title);
    }
    if (request.changesTempo()) {
        applyTempo(session.recording, request);
    }
    return 0;
}
