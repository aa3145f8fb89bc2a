// The recording file header: create, check, load and rewrite it, and the file's length in frames.

#include "engine/OvWaveMultitrack.h"

#include "engine/format/HeaderProblem.h"
#include "engine/format/PosixFile.h"
#include "engine/format/Windows1252.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <unistd.h>

namespace {

constexpr double unixEpochSerial = 25569.0; // 1 January 1970 in days since 30 December 1899
// The range of dates the serial stands for: 1 January 100 to 31 December 9999.
constexpr double firstSerialDate = -657434.0;
// The upper bound is exclusive: serial 2958465 is 31 December 9999, so a time of day on that last
// date, such as 2958465.75, is still accepted.
constexpr double lastSerialDate = 2958466.0;

// Adds the zone offset to the UTC seconds before dividing, so the serial shows local wall-clock
// time. In a zone at UTC, 43200 seconds after the epoch gives 25569.5, noon on 1 January 1970.
double presentDateSerial()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    const auto localSeconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
    return unixEpochSerial + localSeconds / 86400.0;
}

// A date that no calendar can show (not finite, or outside years 100 to 9999) reads as 0, so a
// damaged header cannot hand its readers a value they cannot convert.
double usableDate(double serial)
{
    return std::isfinite(serial) && serial >= firstSerialDate && serial < lastSerialDate ? serial
                                                                                         : 0.0;
}

// The field has a fixed size and no terminator: shorter text is padded with spaces and longer text
// is cut at the field's size, counted in encoded bytes rather than UTF-8 bytes.
WaveFileHeader::Text encodeText(const std::string &utf8)
{
    const std::string bytes = utf8ToWindows1252(utf8);
    WaveFileHeader::Text text;
    text.fill(' ');
    std::copy_n(bytes.begin(), std::min(bytes.size(), text.size()), text.begin());
    return text;
}

// Strips the padding from both ends, so leading spaces in a title do not survive a round trip
// through the file. For an all-blank field the first search reaches the end, the reverse search
// gets an empty range, and the result is an empty string.
std::string decodeText(const WaveFileHeader::Text &text)
{
    const auto isSpace = [](uint8_t c) { return c == ' '; };
    auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), isSpace).base();
    return windows1252ToUtf8(std::span<const uint8_t>(first, last));
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647, so a large figure cannot turn
// negative in the header.
int32_t clampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool readHeader(int fd, WaveFileHeader &header)
{
    WaveFileHeader::Bytes bytes;
    if (!readExactlyAt(fd, bytes, 0)) {
        return false;
    }
    header = WaveFileHeader::fromBytes(bytes);
    return true;
}

// The length is taken from the same open file as the header, so the two describe one file even if
// the name is replaced meanwhile. It is left untouched when the read fails.
bool readHeader(const std::string &path, WaveFileHeader &header, int64_t *length = nullptr)
{
    PosixFile file = PosixFile::openForReading(path);
    if (!file.isOpen() || !readHeader(file.fd(), header)) {
        return false;
    }
    if (length) {
        *length = lengthOfOpenFile(file.fd());
    }
    return true;
}

bool writeHeader(PosixFile &file, const WaveFileHeader &header)
{
    const WaveFileHeader::Bytes bytes = header.toBytes();
    const bool written = writeExactlyAt(file.fd(), bytes, 0);
    // The close comes first in the expression so that it also happens after a failed write; an
    // error reported only at closing counts as a failed write too.
    return file.close() && written;
}

// The signature the engine writes is the one every recording carries, so the rules in words are
// the engine's too.
bool isAcceptable(const WaveFileHeader &h)
{
    return !headerFieldProblem(h).has_value();
}

} // namespace

// Covers only the settings shared by a new and a rewritten header. Title, author, creation date,
// frame range and buffer figure keep what the image already holds, so callers set those they want
// changed.
void OvWaveMultitrack::fillHeaderImage()
{
    WaveFileHeader &h = headerImage_;
    for (int t = 1; t <= MaxTrackEntries; ++t) {
        const size_t e = entry(t);
        h.TrackPlaybackVolume[e] = playbackVolume_[e];
        h.TrackPlaybackPan[e] = playbackPan_[e];
        h.TrackRecordSetting[e] = fileBoolean(recordSetting_[e]);
        h.TrackPlaybackSetting[e] = fileBoolean(playbackSetting_[e]);
    }
    h.NoOfTracks = noOfTracks_;
    h.Signature = signature_;
    h.SampleRate = sampleRate_;
    h.FrameSize = noOfTracks_;
    h.PlaybackMode = playbackMode_;
    h.RecordMode = recordMode_;
    h.ProtectTab = fileBoolean(protectTab_);
}

// Replaces whatever file has the recording's name. The buffer figure comes from the current
// geometry, so that must be computed before this call.
bool OvWaveMultitrack::CreateFile()
{
    frameSize_ = noOfTracks_;
    ::unlink(recordingFileName_.c_str());
    PosixFile file = PosixFile::createEmpty(recordingFileName_);
    if (!file.isOpen()) {
        return false;
    }
    fillHeaderImage();
    WaveFileHeader &h = headerImage_;
    h.Reserved1 = 0;
    h.BufferFigure = clampToInt32(geometry_.samplesPerBuffer);
    h.DateCreated = presentDateSerial();
    h.Title = encodeText(title_);
    h.Author = encodeText(author_);
    h.StartFrame = 0;
    h.EndFrame = 0;
    if (writeHeader(file, h)) {
        return true;
    }
    // A part of a header is no recording, and it would stand in the way of the next attempt.
    const int reason = errno;
    ::unlink(recordingFileName_.c_str());
    // The unlink may change errno, so the reason for the failed write is put back for the caller.
    errno = reason;
    return false;
}

// Leaves the engine's own settings alone; a rejected or unreadable header reports 0 tracks.
bool OvWaveMultitrack::ValidateHeader(int32_t &pNoOfTracks)
{
    WaveFileHeader header;
    const bool accepted = readHeader(recordingFileName_, header) && isAcceptable(header);
    pNoOfTracks = accepted ? header.NoOfTracks : 0;
    return accepted;
}

// File number 0 opens the recording by name, a positive one is used as an already open descriptor,
// and a negative one fails. The field rules are applied by ValidateHeader, not here.
bool OvWaveMultitrack::LoadWaveFileHeader(int pFileNo)
{
    WaveFileHeader h;
    const bool read
        = pFileNo == 0 ? readHeader(recordingFileName_, h) : pFileNo > 0 && readHeader(pFileNo, h);
    if (!read) {
        return false;
    }
    // Nothing in the engine has changed before this point, so a failed read keeps the previous
    // settings.
    headerImage_ = h;
    // Through the setters, so gains, playback enables and the record-track choice follow; the
    // gains use the track count in force before this load, and Setup redoes them before a run.
    for (int t = 1; t <= MaxTrackEntries; ++t) {
        const size_t e = entry(t);
        setTrackPlaybackVolume(t, h.TrackPlaybackVolume[e]);
        setTrackPlaybackPan(t, h.TrackPlaybackPan[e]);
        setTrackRecordSetting(t, h.TrackRecordSetting[e]);
        setTrackPlaybackSetting(t, h.TrackPlaybackSetting[e]);
    }
    noOfTracks_ = h.NoOfTracks;
    setSampleRate(h.SampleRate);
    playbackMode_ = h.PlaybackMode;
    recordMode_ = h.RecordMode;
    frameSize_ = h.FrameSize;
    title_ = decodeText(h.Title);
    author_ = decodeText(h.Author);
    protectTab_ = h.ProtectTab != 0;
    // Only the engine's copy is sanitised; the image keeps the date as read, and a later rewrite
    // puts it back unchanged.
    dateCreated_ = usableDate(h.DateCreated);
    startFrame_ = h.StartFrame;
    endFrame_ = h.EndFrame;
    // With positioning off, playback and mixdown start at frame 1 instead of a position chosen
    // earlier.
    positioningOn_ = false;
    Update();
    return true;
}

bool OvWaveMultitrack::UpdateWaveFileHeader()
{
    // During a run the request is only noted; a finishing run sets the stopped state first and
    // then calls again.
    if (!Stopped()) {
        headerUpdatePending_ = true;
        return false;
    }
    if (headerReadOnly_) {
        return false;
    }
    PosixFile file = PosixFile::openForReadWrite(recordingFileName_);
    if (file.isOpen()) {
        fillHeaderImage();
        headerImage_.BufferFigure
            = clampToInt32(int64_t {noOfTracks_} * (geometry_.deviceBufferBytes / 2));
        headerImage_.StartFrame = startFrame_;
        headerImage_.EndFrame = endFrame_;
        if (writeHeader(file, headerImage_)) {
            return true;
        }
    }
    host_.messageBox("Cannot update the recording file header (" + recordingFileName_
                         + "). The file may have been moved, deleted or be read-only. Any changes "
                           "you have just made to the configuration will not be restored when "
                           "you next open the file.",
                     MessageButtons::Ok);
    return false;
}

void OvWaveMultitrack::writePendingHeader()
{
    if (headerUpdatePending_) {
        UpdateWaveFileHeader();
    }
}

// Compares the header on disk with the settings in force, through a descriptor the caller already
// holds.
bool OvWaveMultitrack::headerIntact(int fd) const
{
    WaveFileHeader header;
    return readHeader(fd, header) && header.Signature == signature_
        && header.NoOfTracks == noOfTracks_ && header.FrameSize == frameSize_;
}

// A file exactly as long as the header holds no audio yet.
bool OvWaveMultitrack::NewFile() const
{
    return lengthOfNamedFile(recordingFileName_) == int64_t {WaveFileHeader::Size};
}

double OvWaveMultitrack::FileSizeInSamples()
{
    int64_t length = 0;
    int32_t frameSize = 0;
    // While a run has a data file open, its own length is used and the disk header is not read.
    if (Stopped() || activeRun_ == nullptr || activeRun_->dataFileLength() < 0) {
        WaveFileHeader header;
        if (!readHeader(recordingFileName_, header, &length)) {
            return 0.0;
        }
        // Asking for the size while stopped therefore also refreshes the image that the next
        // header rewrite starts from.
        headerImage_ = header;
        frameSize = header.FrameSize;
    } else {
        length = activeRun_->dataFileLength();
        frameSize = frameSize_;
    }
    // A header's frame size is outside input: one below 1 leaves no frames to count.
    if (frameSize < 1 || length < 0) {
        return 0.0;
    }
    // Samples take two bytes, so 400 bytes of audio with a frame size of 2 give 400 / 2 / 2.0 =
    // 100 frames. An incomplete last frame shows as a fraction: 402 bytes give 100.5.
    return (static_cast<double>(length) - waveFileHeaderLength_) / frameSize / 2.0;
}
