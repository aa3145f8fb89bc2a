/*
 * Checks the header of a recording and tells in words the first rule it breaks. One entry point
 * reads the header from disk and the other takes one already in memory, and both end in the same
 * field checks, so they cannot disagree about a header. The signature is tested first, so a file
 * of another kind is reported as that and not by whatever its bytes give as a track count.
 */
#include "engine/format/HeaderProblem.h"

#include "engine/format/PosixFile.h"
#include "engine/format/SampleRates.h"
#include "engine/format/WaveFileHeader.h"

#include <cerrno>
#include <cstring>

namespace {

std::string isNotOneOf(const std::string &what, int64_t value, const std::string &allowed)
{
    return what + " " + std::to_string(value) + " is not " + allowed;
}

bool isBoolean(int16_t value)
{
    // True is -1 here, so a 1 is refused like any other number.
    return value == 0 || value == -1;
}

// Entries past the track count are checked too: the file keeps all 64.
std::optional<std::string> tableProblem(const WaveFileHeader &h)
{
    for (int i = 0; i < WaveFileHeader::TrackEntries; ++i) {
        // The text counts entries from 1: index 0 is reported as "track entry 1:".
        const std::string entry = "track entry " + std::to_string(i + 1) + ":";
        if (h.TrackPlaybackPan[i] < -32 || h.TrackPlaybackPan[i] > 32) {
            return isNotOneOf(entry + " pan", h.TrackPlaybackPan[i], "within -32 to 32");
        }
        if (h.TrackPlaybackVolume[i] < 0 || h.TrackPlaybackVolume[i] > 512) {
            return isNotOneOf(entry + " volume", h.TrackPlaybackVolume[i], "within 0 to 512");
        }
        if (!isBoolean(h.TrackRecordSetting[i])) {
            return isNotOneOf(entry + " record setting", h.TrackRecordSetting[i], "0 or -1");
        }
        if (!isBoolean(h.TrackPlaybackSetting[i])) {
            return isNotOneOf(entry + " playback setting", h.TrackPlaybackSetting[i], "0 or -1");
        }
    }
    return std::nullopt;
}

std::optional<std::string> fieldProblem(const WaveFileHeader &h)
{
    if (h.Signature != deriveSignature()) {
        return "it is not a recording file (its first bytes are not the recording signature)";
    }
    if (h.NoOfTracks < 1 || h.NoOfTracks > 8) {
        return isNotOneOf("the track count", h.NoOfTracks, "within 1 to 8");
    }
    if (!isSampleRate(h.SampleRate)) {
        return isNotOneOf("the sample rate", h.SampleRate, sampleRateList() + " Hz");
    }
    // Frames of any other size than the track count break the layout every reader relies on.
    if (h.FrameSize != h.NoOfTracks) {
        return "the frame size " + std::to_string(h.FrameSize) + " does not match the track count "
            + std::to_string(h.NoOfTracks);
    }
    // The tables come last, so a wrong track count, rate or frame size is named before a wrong pan
    // or volume.
    return tableProblem(h);
}

} // namespace

std::optional<std::string> headerProblem(const std::string &path)
{
    PosixFile file = PosixFile::openForReading(path);
    if (!file.isOpen()) {
        return std::string("it cannot be opened: ") + std::strerror(errno);
    }
    WaveFileHeader::Bytes bytes;
    if (!readExactlyAt(file.fd(), bytes, 0)) {
        // The length tells a file that ends inside the header from one that failed to read.
        const int64_t length = lengthOfOpenFile(file.fd());
        // A negative length says nothing about the file's size, so it falls through to the
        // system's error text.
        if (length >= 0 && length < int64_t(WaveFileHeader::Size)) {
            return "it is " + std::to_string(length)
                + " bytes long, too short for the 1354-byte header of a recording";
        }
        return std::string("its header cannot be read: ") + std::strerror(errno);
    }
    return fieldProblem(WaveFileHeader::fromBytes(bytes));
}

std::optional<std::string> headerFieldProblem(const WaveFileHeader &header)
{
    return fieldProblem(header);
}
