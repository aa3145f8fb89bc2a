#pragma once

#include "engine/format/PosixFile.h"
#include "engine/format/SampleRates.h"
#include "engine/undo/JournalIdentity.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// One file of the undo journal: the bytes of the recording that a step overwrote (or, once the
// step is undone, the bytes the undo overwrote), and the length that goes with them. Applying an
// image writes its bytes back and gives the recording its length; the image taken of what an
// apply is about to overwrite is the image that takes the apply back, so undo and redo are the
// same swap. The format is told in docs/undo-journal.md.

// Replace is a new recording made over an old one of the same name.
// Bounce is a mix of tracks written into tracks of the same recording.
enum class StepKind : uint8_t {
    Record = 1,
    Overdub = 2,
    Erase = 3,
    Import = 4,
    Replace = 5,
    Bounce = 6
};

// An erase and a replace keep the old file whole, moved into the journal; the other steps keep
// the bytes they overwrote.
inline bool keepsWholeFile(StepKind kind)
{
    return kind == StepKind::Erase || kind == StepKind::Replace;
}

// The longest a recording can be: a week of eight tracks at the highest rate, after the header.
// No image ever gives a recording more.
constexpr int64_t MaxRecordingBytes = 3000 + int64_t {7} * 86400 * SampleRates.back() * 16;
// The most an image may lengthen a recording by without the bytes to fill it: the gap an import
// leaves past the end as a hole, at most 24 hours of eight tracks at the highest rate.
constexpr int64_t MaxHoleBytes = int64_t {24} * 3600 * SampleRates.back() * 16;
// The widest frame: eight 16-bit samples.
constexpr uint32_t MaxFrameBytes = 16;

struct ImageInfo
{
    StepKind kind = StepKind::Record;
    uint8_t tracks = 0; // bit t - 1 for track t: the tracks the step wrote
    int64_t created = 0; // seconds since 1970, when the step began
    int64_t length = 0; // the recording's length in bytes once the image is applied
    uint64_t inode = 0; // an erase's swap only: the inode at the name before the exchange
    // The journal the image was made in; images written before journals had an identity carry
    // none (marked false) and are written again only as they are.
    bool marked = true;
    JournalId journal {};
};

// The state of the recording in which an image may be applied: its length and the creation date
// bytes of its header. A recording that differs was changed since, and an apply would mix two
// recordings.
struct ImageEnd
{
    int64_t length = 0;
    std::array<uint8_t, 8> date {};
};

// Bytes of the recording: frames × stride bytes from offset. With lanes 0 every byte (one frame
// of stride bytes); otherwise only the 16-bit samples whose bit is set in lanes (bit t - 1 for
// track t) of each frame.
struct Extent
{
    int64_t offset = 0;
    uint32_t frames = 1;
    uint32_t stride = 0;
    uint32_t lanes = 0;

    int64_t span() const { return int64_t {frames} * stride; }
    int64_t dataBytes() const;
    // The part that lies inside a file of length bytes; frames 0 when none does.
    Extent clippedTo(int64_t length) const;
    // A shape some writer of the journal makes, lying inside a recording of length bytes.
    bool fitsIn(int64_t length) const;
};

// The bytes of an extent taken out of the frames that cover its span, and put back into them.
void gatherLanes(const Extent &extent, std::span<const uint8_t> spanBytes, uint8_t *data);
void scatterLanes(const Extent &extent, const uint8_t *data, std::span<uint8_t> spanBytes);

// An extent cut into pieces of whole frames of about pieceBytes of span each, in order; each call
// gets the piece and where its data starts within the extent's data. False stops the walk.
bool forEachPiece(const Extent &extent, int64_t pieceBytes,
                  const std::function<bool(const Extent &, int64_t)> &piece);

// Writes one image: the preamble, records appended one by one, the end last. Every failure leaves
// errno and returns false.
class ImageWriter
{
public:
    ImageWriter() = default;
    ~ImageWriter() = default;
    ImageWriter(const ImageWriter &) = delete;
    ImageWriter &operator=(const ImageWriter &) = delete;

    // A new, empty file: the preamble on disk before it returns.
    bool create(PosixFile file, const ImageInfo &info);
    // An image whose end is missing, cut back to its last whole record, to be ended.
    bool reopen(PosixFile file, int64_t validEnd, uint32_t records);
    bool add(const Extent &extent, std::span<const uint8_t> data);
    // A record whose data comes in pieces adding up to the extent's data.
    bool beginRecord(const Extent &extent);
    bool addPiece(std::span<const uint8_t> piece);
    bool endRecord();
    // What was added is on disk.
    bool sync();
    bool finish(const ImageEnd &end);
    uint32_t records() const { return records_; }
    int64_t bytes() const { return position_; }

private:
    bool append(std::span<const uint8_t> bytes);
    bool dropRecord(int reason);

    PosixFile file_;
    int64_t position_ = 0;
    int64_t recordStart_ = 0;
    int64_t pieceBytesLeft_ = 0;
    uint32_t recordSum_ = 0;
    uint32_t records_ = 0;
};

// Bytes of an image file with `records` records holding dataBytes of data between them.
int64_t imageFileBytes(int64_t records, int64_t dataBytes);

// An image read through with every checksum tested, and every record's place and size checked
// against the length the preamble gives before its data is read.
struct ImageScan
{
    enum class State { Complete, Unended, Damaged };
    struct Record
    {
        Extent extent;
        int64_t dataAt = 0; // file offset of the record's data
    };

    State state = State::Damaged;
    ImageInfo info;
    ImageEnd end;
    std::vector<Record> records;
    int64_t validEnd = 0; // just past the last whole record (or the preamble)
    std::string problem; // why it is damaged
};

// With withData false only the preamble and the end are read (a quick look for the history); the
// records are then not listed and an unended image reads as Unended without more ado.
ImageScan scanImage(int fd, bool withData = true);

// Why a complete image cannot be applied as it stands, whatever state the recording is in: a
// length no recording has, samples of tracks inside the header, a recording lengthened by more
// than an import's gap without the bytes it gains. Empty when it can.
std::string shapeProblem(const ImageScan &scan);

// The creation date bytes of the header once the image is applied to a recording whose header
// holds date now: the records go back last first, so a byte the records cover gets the first
// record's copy. False when the image cannot be read.
bool dateAfterApply(int fd, const ImageScan &scan, std::array<uint8_t, 8> &date);
// The recording's present state, for an ImageEnd.
bool currentState(int fd, ImageEnd &state);
