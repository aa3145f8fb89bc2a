/*
 * Writes and reads back the image files of undo steps, and does the arithmetic of the extents
 * inside them. An ImageWriter goes through create or reopen, then its records, then finish, with
 * position_ marking where the next bytes go. scanImage goes the other way: readPreamble supplies
 * the length that record extents are checked against, scanRecords walks on from validEnd, and
 * decodeEnd closes the walk. shapeProblem and dateAfterApply then work from the resulting
 * ImageScan. Writer and reader share the size constants and rely on the same field order, so a
 * change to one side has to be made on the other.
 */
#include "engine/undo/UndoImage.h"

#include "engine/format/WaveFileHeader.h"
#include "engine/undo/JournalCoding.h"
#include "samplelib/SampleLib.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Images written before journals had an identity, and those that carry it in their end.
constexpr std::array<uint8_t, 8> unmarkedMagic {'T', 'M', 'X', 'U', 'N', 'D', 'O', '1'};
constexpr std::array<uint8_t, 8> markedMagic {'T', 'M', 'X', 'U', 'N', 'D', 'O', '2'};
// Magic, kind, tracks, created, length, inode and checksum come to 38 bytes; the journal id of a
// marked image goes in before the checksum.
constexpr size_t unmarkedPreambleBytes = 8 + 1 + 1 + 8 + 8 + 8 + 4;
constexpr size_t markedPreambleBytes = unmarkedPreambleBytes + std::tuple_size_v<JournalId>;
// Tag, offset, frames, stride, lanes and data size make 29 bytes. With the 4 bytes of checksum
// after the data, a record costs 33 bytes beyond its data.
constexpr size_t recordHeadBytes = 1 + 8 + 4 + 4 + 4 + 8;
constexpr size_t endBytes = 1 + 8 + 8 + 4 + 4;
constexpr uint8_t recordTag = 'X';
constexpr uint8_t endTag = 'Z';
constexpr int64_t dateOffset = 56; // of the creation date in the recording's header
// Records are read, checked and applied in pieces of this much at most, whatever they declare.
constexpr int64_t readPiece = 1 << 20;

// The field order and widths must match what readRecord decodes and add up to recordHeadBytes. The
// data size follows from the other fields but is stored all the same, so that the reader can
// compare the two.
std::vector<uint8_t> encodeRecordHead(const Extent &e)
{
    Encoder enc;
    enc.put(recordTag);
    enc.put(e.offset);
    enc.put(e.frames);
    enc.put(e.stride);
    enc.put(e.lanes);
    enc.put(e.dataBytes());
    return enc.bytes;
}

// Relies on the kinds being numbered without gaps from Record to Bounce; a kind added after Bounce
// is refused here until the upper bound moves with it.
bool validKind(uint8_t kind)
{
    return kind >= uint8_t(StepKind::Record) && kind <= uint8_t(StepKind::Bounce);
}

bool readPreamble(int fd, ImageScan &scan)
{
    std::array<uint8_t, markedPreambleBytes> bytes {};
    std::array<uint8_t, 8> found {};
    // The magic is read alone first because it decides how long the preamble is. An unknown magic
    // is measured as an unmarked one and refused below.
    const bool read = readExactlyAt(fd, found, 0);
    const bool marked = found == markedMagic;
    const auto preamble
        = std::span(bytes).first(marked ? markedPreambleBytes : unmarkedPreambleBytes);
    if (!read || !readExactlyAt(fd, preamble, 0)) {
        scan.problem = "its first bytes are missing";
        return false;
    }
    Decoder dec(preamble);
    dec.get(found);
    // The seal is tested before the other fields are decoded, so a torn or altered preamble is
    // reported as such and not as an odd kind or length.
    if ((found != unmarkedMagic && !marked) || !dec.sealed()) {
        scan.problem = "its first bytes are not those of an undo step";
        return false;
    }
    const auto kind = dec.get<uint8_t>();
    // StepKind has uint8_t as its fixed underlying type, so the cast is defined for whatever byte
    // was read; validKind decides below whether it names a step.
    scan.info.kind = static_cast<StepKind>(kind);
    scan.info.tracks = dec.get<uint8_t>();
    scan.info.created = dec.get<int64_t>();
    scan.info.length = dec.get<int64_t>();
    scan.info.inode = dec.get<uint64_t>();
    scan.info.marked = marked;
    if (marked) {
        dec.get(scan.info.journal);
    }
    if (!validKind(kind) || scan.info.length < 0 || scan.info.length > MaxRecordingBytes) {
        scan.problem = "its first bytes give a kind or a length no step has";
        return false;
    }
    scan.validEnd = int64_t(preamble.size());
    return true;
}

// The count is handed back rather than judged: scanRecords compares it with the records it found,
// while the quick look of scanImage has none to compare. scan.end may already be filled when this
// returns false.
bool decodeEnd(std::span<const uint8_t> bytes, ImageScan &scan, uint32_t &count)
{
    Decoder dec(bytes);
    if (dec.get<uint8_t>() != endTag || !dec.sealed()) {
        return false;
    }
    scan.end.length = dec.get<int64_t>();
    dec.get(scan.end.date);
    count = dec.get<uint32_t>();
    return scan.end.length >= 0 && scan.end.length <= MaxRecordingBytes;
}

// The checksum of a record's data, read in pieces after its head's.
bool sumOfData(int fd, int64_t at, int64_t bytes, uint32_t &sum)
{
    std::vector<uint8_t> piece(static_cast<size_t>(std::min(bytes, readPiece)));
    for (int64_t done = 0; done < bytes;) {
        const auto n = static_cast<size_t>(std::min(bytes - done, readPiece));
        if (!readExactlyAt(fd, std::span(piece).first(n), at + done)) {
            return false;
        }
        // Carrying sum on from piece to piece gives the same value as one checksum over head and
        // data in a row, which is how beginRecord and addPiece build it.
        sum = crc32(std::span(piece).first(n), sum);
        done += int64_t(n);
    }
    return true;
}

// Only a Whole record is added to scan.records and moves validEnd; the other two leave the scan at
// the record before.
enum class RecordRead { Whole, Torn, Damaged };

// Reads the record at `at`: torn when it reaches past the end of the file (the step was cut off
// there); damaged when its head is not one a writer makes for this image, before its data is
// touched, or its checksum does not add up.
RecordRead readRecord(int fd, int64_t at, int64_t fileLength, ImageScan &scan)
{
    std::array<uint8_t, recordHeadBytes> head {};
    if (fileLength - at < int64_t {recordHeadBytes}) {
        return RecordRead::Torn;
    }
    if (!readExactlyAt(fd, head, at)) {
        return RecordRead::Damaged;
    }
    Decoder dec(head);
    if (dec.get<uint8_t>() != recordTag) {
        return RecordRead::Damaged;
    }
    Extent e;
    e.offset = dec.get<int64_t>();
    e.frames = dec.get<uint32_t>();
    e.stride = dec.get<uint32_t>();
    e.lanes = dec.get<uint32_t>();
    const auto dataBytes = dec.get<int64_t>();
    // After this test the size is known to agree with the shape and the extent to lie inside the
    // recording, so the arithmetic below works on bounded numbers.
    if (!e.fitsIn(scan.info.length) || dataBytes != e.dataBytes()) {
        return RecordRead::Damaged;
    }
    const int64_t dataAt = at + int64_t {recordHeadBytes};
    // The 4 bytes are the checksum's. In a file of 100 bytes with a record at 38, the data starts
    // at 67 and may take 29 bytes; 30 would make the record Torn.
    if (fileLength - dataAt - 4 < dataBytes) {
        return RecordRead::Torn;
    }
    uint32_t sum = crc32(head);
    std::array<uint8_t, 4> stored {};
    if (!sumOfData(fd, dataAt, dataBytes, sum) || !readExactlyAt(fd, stored, dataAt + dataBytes)) {
        return RecordRead::Damaged;
    }
    if (Decoder(stored).get<uint32_t>() != sum) {
        // A record that ends the file but does not add up was being written when the step died.
        return dataAt + dataBytes + 4 == fileLength ? RecordRead::Torn : RecordRead::Damaged;
    }
    scan.records.push_back({e, dataAt});
    scan.validEnd = dataAt + dataBytes + 4;
    return RecordRead::Whole;
}

void scanRecords(int fd, int64_t fileLength, ImageScan &scan)
{
    const auto ending = int64_t {endBytes};
    int64_t at = scan.validEnd;
    while (at < fileLength) {
        std::array<uint8_t, 1> tag {};
        if (!readExactlyAt(fd, tag, at)) {
            break;
        }
        // The tag counts as an end only when exactly 25 bytes are left. An end cut short goes on
        // to readRecord, which finds fewer than the 29 bytes of a record head and calls it Torn,
        // so the image reads as Unended and not as Damaged.
        if (tag[0] == endTag && at + ending == fileLength) {
            std::array<uint8_t, endBytes> bytes {};
            uint32_t count = 0;
            if (readExactlyAt(fd, bytes, at) && decodeEnd(bytes, scan, count)
                && count == scan.records.size()) {
                scan.state = ImageScan::State::Complete;
                return;
            }
            scan.problem = "its closing record is damaged";
            scan.state = ImageScan::State::Damaged;
            return;
        }
        const RecordRead read = readRecord(fd, at, fileLength, scan);
        if (read != RecordRead::Whole) {
            // Appended and synced record by record: only the last one can be cut off.
            scan.state
                = read == RecordRead::Torn ? ImageScan::State::Unended : ImageScan::State::Damaged;
            if (read == RecordRead::Damaged) {
                scan.problem = "a record at byte " + std::to_string(at) + " is damaged";
            }
            return;
        }
        // validEnd has moved by at least 33 bytes, so the walk always advances.
        at = scan.validEnd;
    }
    // Reached when the records stop exactly at the end of the file, with no closing record after
    // them.
    scan.state = ImageScan::State::Unended;
}

// How many bytes of [from, to) the whole-byte records cover.
int64_t coveredBytes(const std::vector<ImageScan::Record> &records, int64_t from, int64_t to)
{
    std::vector<std::pair<int64_t, int64_t>> spans;
    for (const ImageScan::Record &r : records) {
        const int64_t begin = std::max(r.extent.offset, from);
        const int64_t end = std::min(r.extent.offset + r.extent.span(), to);
        // Records of tracks do not count, as they may leave other samples of their frames
        // unwritten.
        if (r.extent.lanes == 0 && begin < end) {
            spans.emplace_back(begin, end);
        }
    }
    // In order of their beginnings, overlapping spans can be counted once by remembering how far
    // the earlier ones reached. From 100 to 200, the spans 100–150 and 120–180 give 50 + 30 = 80
    // bytes, not 110.
    std::ranges::sort(spans);
    int64_t covered = 0;
    int64_t reached = from;
    for (const auto &[begin, end] : spans) {
        covered += std::max<int64_t>(end - std::max(begin, reached), 0);
        reached = std::max(reached, end);
    }
    return covered;
}

} // namespace

int64_t imageFileBytes(int64_t records, int64_t dataBytes)
{
    return int64_t {markedPreambleBytes} + records * int64_t {recordHeadBytes + 4} + dataBytes
        + int64_t {endBytes};
}

int64_t Extent::dataBytes() const
{
    // Three lanes over 10 frames hold 10 × 3 × 2 = 60 bytes, whatever the stride.
    return lanes == 0 ? span() : int64_t {frames} * std::popcount(lanes) * 2;
}

Extent Extent::clippedTo(int64_t length) const
{
    Extent e = *this;
    const int64_t room = std::max<int64_t>(length - offset, 0);
    // Whole bytes shrink through the stride, tracks by whole frames. At offset 100, 50 whole bytes
    // clipped to a length of 120 become 20; 10 frames of stride 4 clipped to 110 become 2, and the
    // half frame left over is dropped. The stride of tracks must not be 0, since it divides.
    if (lanes == 0) {
        e.frames = 1;
        e.stride = static_cast<uint32_t>(std::min(room, span()));
    } else {
        e.frames = static_cast<uint32_t>(std::min<int64_t>(frames, room / stride));
    }
    return e;
}

bool Extent::fitsIn(int64_t length) const
{
    // With offset known to be no greater than length, the subtraction at the end cannot go
    // negative. The refusal of stride 0 also protects the divisions in clippedTo and forEachPiece.
    if (offset < 0 || frames == 0 || stride == 0 || offset > length) {
        return false;
    }
    // Whole bytes come as one frame; samples of tracks as frames of at most eight tracks.
    const bool shaped = lanes == 0
        ? frames == 1
        : stride % 2 == 0 && stride <= MaxFrameBytes && lanes < (1U << (stride / 2));
    return shaped && span() <= length - offset;
}

// The lanes go through the sample kernels a frame of stride bytes at a time; a record's frames
// always fit in memory, so they fit the kernels' counts too.
void gatherLanes(const Extent &extent, std::span<const uint8_t> spanBytes, uint8_t *data)
{
    // Here the size of spanBytes alone says how much is copied, so data must have room for all of
    // it.
    if (extent.lanes == 0) {
        std::copy(spanBytes.begin(), spanBytes.end(), data);
        return;
    }
    samplelib::GatherTrackSamples(spanBytes.data(), data, static_cast<int32_t>(extent.frames),
                                  static_cast<int32_t>(extent.stride / 2), extent.lanes);
}

void scatterLanes(const Extent &extent, const uint8_t *data, std::span<uint8_t> spanBytes)
{
    if (extent.lanes == 0) {
        std::copy_n(data, spanBytes.size(), spanBytes.begin());
        return;
    }
    // The kernel counts in samples, hence half the stride: 16 bytes are 8 samples a frame.
    samplelib::ScatterTrackSamples(data, spanBytes.data(), static_cast<int32_t>(extent.frames),
                                   static_cast<int32_t>(extent.stride / 2), extent.lanes);
}

bool forEachPiece(const Extent &extent, int64_t pieceBytes,
                  const std::function<bool(const Extent &, int64_t)> &piece)
{
    // Whole bytes are cut anywhere: a span of 2500 in pieces of 1000 gives 1000, 1000 and 500.
    // pieceBytes must be above 0, or the loop would not advance.
    if (extent.lanes == 0) {
        for (int64_t done = 0; done < extent.span(); done += pieceBytes) {
            const auto bytes = static_cast<uint32_t>(std::min(pieceBytes, extent.span() - done));
            if (!piece({extent.offset + done, 1, bytes, 0}, done)) {
                return false;
            }
        }
        return true;
    }
    // At least one frame a piece, so a pieceBytes below the stride still advances. With pieceBytes
    // 100, stride 16 and two lanes, 10 frames go as 6 and 4; the second piece starts 96 bytes
    // further in the recording but 24 bytes into the data.
    const auto framesPerPiece
        = static_cast<uint32_t>(std::max<int64_t>(pieceBytes / extent.stride, 1));
    const int64_t frameData = int64_t {std::popcount(extent.lanes)} * 2;
    for (uint32_t f = 0; f < extent.frames; f += framesPerPiece) {
        const Extent part {extent.offset + int64_t {f} * extent.stride,
                           std::min(framesPerPiece, extent.frames - f), extent.stride,
                           extent.lanes};
        if (!piece(part, int64_t {f} * frameData)) {
            return false;
        }
    }
    return true;
}

// Takes a writer not used before, since position_ and records_ are not reset here. The fields go
// out in the order readPreamble takes them in.
bool ImageWriter::create(PosixFile file, const ImageInfo &info)
{
    if (!file.isOpen()) {
        return false; // errno is the failed open's
    }
    file_ = std::move(file);
    Encoder enc;
    enc.put(std::span<const uint8_t>(info.marked ? markedMagic : unmarkedMagic));
    enc.put(static_cast<uint8_t>(info.kind));
    enc.put(info.tracks);
    enc.put(info.created);
    enc.put(info.length);
    enc.put(info.inode);
    if (info.marked) {
        enc.put(std::span<const uint8_t>(info.journal));
    }
    enc.seal();
    return append(enc.bytes) && sync();
}

// validEnd and records must come from the same full scan: finish writes the count into the end,
// and scanRecords refuses an end whose count differs from the records it finds.
bool ImageWriter::reopen(PosixFile file, int64_t validEnd, uint32_t records)
{
    file_ = std::move(file);
    if (!file_.isOpen() || ::ftruncate(file_.fd(), validEnd) != 0) {
        return false;
    }
    position_ = validEnd;
    records_ = records;
    return true;
}

bool ImageWriter::add(const Extent &extent, std::span<const uint8_t> data)
{
    // Each of the three drops the record itself when it fails, so nothing is left to clean up
    // here.
    return beginRecord(extent) && addPiece(data) && endRecord();
}

bool ImageWriter::beginRecord(const Extent &extent)
{
    // Remembered so that dropRecord can cut the file back to where this record began.
    recordStart_ = position_;
    const std::vector<uint8_t> head = encodeRecordHead(extent);
    recordSum_ = crc32(head);
    pieceBytesLeft_ = extent.dataBytes();
    return append(head) || dropRecord(errno);
}

bool ImageWriter::addPiece(std::span<const uint8_t> piece)
{
    // The head on disk already promises the size, so data beyond it is refused before it is
    // written; endRecord refuses data that falls short.
    if (int64_t(piece.size()) > pieceBytesLeft_) {
        return dropRecord(EINVAL);
    }
    if (!append(piece)) {
        return dropRecord(errno);
    }
    recordSum_ = crc32(piece, recordSum_);
    pieceBytesLeft_ -= int64_t(piece.size());
    return true;
}

bool ImageWriter::endRecord()
{
    Encoder sum;
    sum.put(recordSum_);
    if (pieceBytesLeft_ != 0) {
        return dropRecord(EINVAL);
    }
    if (!append(sum.bytes)) {
        return dropRecord(errno);
    }
    // Counted only once its checksum is written, so a dropped record never enters the count in the
    // end.
    ++records_;
    return true;
}

// A piece of a record left behind would stand between the records and the end.
bool ImageWriter::dropRecord(int reason)
{
    if (file_.isOpen()) {
        (void)::ftruncate(file_.fd(), recordStart_);
    }
    // The next record takes the dropped one's place. The caller must begin it anew: with nothing
    // left to come, endRecord would see no shortfall.
    position_ = recordStart_;
    pieceBytesLeft_ = 0;
    // Set last, because ftruncate may have changed errno on the way.
    errno = reason;
    return false;
}

bool ImageWriter::sync()
{
    return file_.isOpen() && ::fdatasync(file_.fd()) == 0;
}

bool ImageWriter::finish(const ImageEnd &end)
{
    Encoder enc;
    enc.put(endTag);
    enc.put(end.length);
    enc.put(std::span<const uint8_t>(end.date));
    enc.put(records_);
    enc.seal();
    // The close counts towards the result too, so a failure it reports is not lost.
    return append(enc.bytes) && sync() && file_.close();
}

bool ImageWriter::append(std::span<const uint8_t> bytes)
{
    // Cleared first so that an old value is not taken for this write's failure; if the write sets
    // none, a general one is filled in below.
    errno = 0;
    if (!file_.isOpen() || !writeExactlyAt(file_.fd(), bytes, position_)) {
        if (errno == 0) {
            errno = file_.isOpen() ? EIO : EBADF;
        }
        return false;
    }
    // Moves only after a full write, so a failed one is written over by the next.
    position_ += int64_t(bytes.size());
    return true;
}

ImageScan scanImage(int fd, bool withData)
{
    ImageScan scan;
    const int64_t length = lengthOfOpenFile(fd);
    // A scan that stops here keeps its initial state, Damaged.
    if (!readPreamble(fd, scan)) {
        return scan;
    }
    if (withData) {
        scanRecords(fd, length, scan);
        return scan;
    }
    std::array<uint8_t, endBytes> bytes {};
    uint32_t count = 0;
    // Requiring room for preamble and end together keeps preamble bytes from being read as an end.
    // Damage inside the records goes unnoticed in this quick look.
    const bool ended = length >= scan.validEnd + int64_t {endBytes}
        && readExactlyAt(fd, bytes, length - int64_t {endBytes}) && decodeEnd(bytes, scan, count);
    scan.state = ended ? ImageScan::State::Complete : ImageScan::State::Unended;
    return scan;
}

std::string shapeProblem(const ImageScan &scan)
{
    if (keepsWholeFile(scan.info.kind)) {
        return {}; // its swap exchanges files; it holds no bytes to apply
    }
    const auto header = int64_t {WaveFileHeader::Size};
    if (scan.info.length < header || scan.end.length < header) {
        return "it would leave the recording shorter than its header";
    }
    if (std::ranges::any_of(scan.records, [&](const ImageScan::Record &r) {
            return r.extent.lanes != 0 && r.extent.offset < header;
        })) {
        return "it puts samples of tracks into the header";
    }
    // end.length is the recording's length before the apply and info.length the one after it, so
    // this is negative when the image shortens the recording.
    const int64_t gained = scan.info.length - scan.end.length;
    if (gained > MaxHoleBytes
        && gained - coveredBytes(scan.records, scan.end.length, scan.info.length) > MaxHoleBytes) {
        return "it would lengthen the recording by more than an import's gap without the sound "
               "to fill it";
    }
    return {};
}

bool dateAfterApply(int fd, const ImageScan &scan, std::array<uint8_t, 8> &date)
{
    // In the order of the apply, each whole-byte record over the date puts its bytes there; a
    // record of tracks never lies inside the header.
    for (auto it = scan.records.rbegin(); it != scan.records.rend(); ++it) {
        const Extent &e = it->extent;
        // Bytes of date that no record covers keep the caller's values. A record of 10 whole bytes
        // at offset 50 covers 56 to 60: its data from byte 6 on fills the first 4 bytes of date.
        const int64_t from = std::max(e.offset, dateOffset);
        const int64_t to = std::min(e.offset + e.span(), dateOffset + 8);
        if (e.lanes == 0 && from < to
            && !readExactlyAt(fd,
                              std::span(date).subspan(size_t(from - dateOffset), size_t(to - from)),
                              it->dataAt + (from - e.offset))) {
            return false;
        }
    }
    return true;
}

bool currentState(int fd, ImageEnd &state)
{
    state.length = lengthOfOpenFile(fd);
    state.date.fill(0);
    if (state.length < 0) {
        return false;
    }
    // A file too short to hold the whole date still succeeds, with the date left as zeros.
    return state.length < dateOffset + 8 || readExactlyAt(fd, state.date, dateOffset);
}
