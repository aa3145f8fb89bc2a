/*
 * Keeps a recording's tempo in a two-line text file and converts it to and from hundredths of a
 * beat. Reading goes from a size-limited read through parseFile to parseTempo and parseWhole, and
 * a text that fails on the way becomes a problem message instead of a default tempo. Writing goes
 * through fileText to a temporary file that is synced, closed and renamed over the old one, in
 * that order. Failures on the writing side are worded from errno, so cleanup has to preserve it.
 */
#include "engine/format/RecordingTempo.h"

#include "engine/format/PosixFile.h"
#include "engine/format/SideFileName.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Beyond this the file is not a tempo file whatever it holds.
constexpr std::streamsize MaxFileBytes = 256;

std::string folderOf(const std::string &path)
{
    // A bare file name has no parent part, so the current folder stands in for it.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

std::optional<int32_t> parseWhole(const std::string &text, int32_t low, int32_t high)
{
    // Two digits are enough for the largest bar of 16, and the limit keeps the sum below from
    // overflowing. A leading zero is accepted: "04" gives 4.
    if (text.empty() || text.size() > 2) {
        return std::nullopt;
    }
    int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high ? std::optional<int32_t>(value) : std::nullopt;
}

// The file's lines "tempo T" and "beats B", in that order; nothing when it holds anything else.
std::optional<Tempo> parseFile(const std::string &text)
{
    std::istringstream lines(text);
    std::string tempoLine;
    std::string beatsLine;
    std::string rest;
    if (!std::getline(lines, tempoLine) || !std::getline(lines, beatsLine)
        || (std::getline(lines, rest) && !rest.empty()) || tempoLine.rfind("tempo ", 0) != 0
        || beatsLine.rfind("beats ", 0) != 0) {
        return std::nullopt;
    }
    // Both prefixes were checked above and are six characters long, so substr(6) starts at the
    // value.
    const std::optional<int32_t> hundredths = parseTempo(tempoLine.substr(6));
    const std::optional<int32_t> beats
        = parseWhole(beatsLine.substr(6), Tempo::MinBeats, Tempo::MaxBeats);
    if (!hundredths || !beats) {
        return std::nullopt;
    }
    return Tempo {*hundredths, *beats};
}

std::string fileText(const Tempo &tempo)
{
    return "tempo " + tempoText(tempo.hundredths) + "\nbeats " + std::to_string(tempo.beatsPerBar)
        + "\n";
}

// Reads errno as it stands, so no call that may change it should come between the failure and this
// one.
bool failWith(std::string &error, const std::string &what)
{
    error = what + ": " + std::strerror(errno);
    return false;
}

bool removeTempoFile(const std::string &file, std::string &error)
{
    // A file that is already gone counts as removed, so clearing a tempo twice succeeds.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return failWith(error, "cannot remove " + file);
    }
    syncFolder(folderOf(file));
    return true;
}

} // namespace

std::string tempoText(int32_t hundredths)
{
    // The remainder is padded to two digits: 12005 gives "120" and "05", hence "120.05" and not
    // "120.5".
    const std::string cents = std::to_string(hundredths % 100);
    return std::to_string(hundredths / 100) + "." + (cents.size() < 2 ? "0" : "") + cents;
}

std::optional<int32_t> parseTempo(const std::string &text)
{
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // These limits allow five digits at most, so value cannot overflow, and they keep the padding
    // count 2 - fraction.size() from going below zero. "120." and ".5" are both refused.
    if (whole.empty() || whole.size() > 3 || fraction.size() > 2
        || (point != std::string::npos && fraction.empty())) {
        return std::nullopt;
    }
    int32_t value = 0;
    // Padding the fraction lets all digits be read as one whole number: "120.5" becomes "12050"
    // and "120" becomes "12000", with no floating-point rounding.
    for (const char c : whole + fraction + std::string(2 - fraction.size(), '0')) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < Tempo::MinHundredths || value > Tempo::MaxHundredths) {
        return std::nullopt;
    }
    return value;
}

std::string tempoFileName(const std::string &recording)
{
    return sideFileName(recording, "", ".tempo");
}

TempoRead readTempo(const std::string &recording)
{
    const std::string file = tempoFileName(recording);
    struct stat status = {};
    // Only ENOENT means that no tempo was set. Other stat failures go on to the open below, which
    // reports a file it cannot read.
    if (::stat(file.c_str(), &status) != 0 && errno == ENOENT) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {std::nullopt,
                "The tempo file " + file + " cannot be read (" + std::strerror(errno)
                    + "): the recording has no tempo for now."};
    }
    // One byte more than the limit is requested, so a count of 257 shows that the file is too long
    // without reading the rest of it.
    std::string text(MaxFileBytes + 1, '\0');
    in.read(text.data(), MaxFileBytes + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    std::optional<Tempo> tempo;
    if (in.gcount() <= MaxFileBytes) {
        tempo = parseFile(text);
    }
    if (!tempo) {
        return {std::nullopt,
                "The tempo file " + file
                    + " is damaged and is left as it is: the recording has no "
                      "tempo until one is set again."};
    }
    return {tempo, std::nullopt};
}

bool writeTempo(const std::string &recording, const std::optional<Tempo> &tempo, std::string &error)
{
    const std::string file = tempoFileName(recording);
    if (!tempo) {
        return removeTempoFile(file, error);
    }
    // Checked before any file is touched, so a refused tempo leaves the old file in place.
    if (!tempo->valid()) {
        error = "the tempo is outside 20 to 300 beats a minute or 1 to 16 beats a bar";
        return false;
    }
    const std::string temporary = sideFileName(recording, ".", ".tempo.new");
    PosixFile out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.isOpen()) {
        return failWith(error, "cannot write " + temporary);
    }
    const std::string text = fileText(*tempo);
    const bool written = writeExactlyAt(
        out.fd(), {reinterpret_cast<const uint8_t *>(text.data()), text.size()}, 0);
    // The sync must come before the rename, or a crash could leave the final name on a file whose
    // contents never reached the disk. The result of close is checked because a write error can
    // surface there.
    if (!written || ::fsync(out.fd()) != 0 || !out.close()) {
        // unlink may change errno, so the cause is put back before failWith words it.
        const int cause = errno;
        ::unlink(temporary.c_str());
        errno = cause;
        return failWith(error, "cannot write " + temporary);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int cause = errno;
        ::unlink(temporary.c_str());
        errno = cause;
        return failWith(error, "cannot replace " + file);
    }
    // The rename is an entry in the folder, which syncing the file itself does not make durable.
    syncFolder(folderOf(file));
    return true;
}
