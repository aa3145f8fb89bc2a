/*
 * Writes and reads the image file of an undo step: a preamble, then records that pair an extent of
 * the recording with its bytes, then a closing record. ImageWriter appends them in that order,
 * from create() through add() to finish(), and scanImage() reads them back and tells a complete
 * image from one cut short or damaged. Checksums cover all three kinds of piece. The gather and
 * scatter functions convert between whole frames of the recording and the packed samples of chosen
 * lanes that a record stores.
 */
#include "engine/UndoImage.h"

#include "engine/Crc32.h"
#include "engine/PosixFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<uint8_t, 8> magic {'T', 'M', 'X', 'U', 'N', 'D', 'O', '1'};
// Field sizes in the order written: 38 bytes of preamble, 29 of record head, 25 of closing record.
// The preamble and the closing record include their own checksum; a record's follows its data. A
// field added to an encoder must be added here and in its decoder.
constexpr size_t preambleBytes = 8 + 1 + 1 + 8 + 8 + 8 + 4;
constexpr size_t recordHeadBytes = 1 + 8 + 4 + 4 + 4 + 8;
constexpr size_t endBytes = 1 + 8 + 8 + 4 + 4;
constexpr uint8_t recordTag = 'X';
constexpr uint8_t endTag = 'Z';
constexpr int64_t dateOffset = 56; // of the creation date in the recording's header

class Encoder
{
public:
    // Lowest byte first on any machine: the 16-bit value 0x0102 goes out as 02 01. Decoder::get()
    // reverses it.
    template<typename T> void put(T value)
    {
        for (size_t i = 0; i < sizeof(T); ++i) {
            bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
        }
    }
    void put(std::span<const uint8_t> raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }
    // Must be the last put, since it sums what is there so far and sealed() looks for the sum in
    // the last four bytes.
    void seal() { put(crc32(bytes)); }

    std::vector<uint8_t> bytes;
};

class Decoder
{
public:
    explicit Decoder(std::span<const uint8_t> bytes)
        : bytes_(bytes)
    {
    }
    // There is no bounds check: the gets of a caller must not add up to more than the bytes it
    // handed in.
    template<typename T> T get()
    {
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            value |= uint64_t {bytes_[at_ + i]} << (8 * i);
        }
        at_ += sizeof(T);
        return static_cast<T>(value);
    }
    void get(std::span<uint8_t> raw)
    {
        std::copy_n(bytes_.begin() + std::ptrdiff_t(at_), raw.size(), raw.begin());
        at_ += raw.size();
    }
    // The checksum at the end matches what came before it.
    bool sealed() const
    {
        // Works on the whole span, not from at_, so it can be asked in the middle of decoding. The
        // span must hold at least the four bytes of the sum.
        const auto body = bytes_.first(bytes_.size() - 4);
        return Decoder(bytes_.last(4)).get<uint32_t>() == crc32(body);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

std::vector<uint8_t> encodeRecordHead(const Extent &e, std::span<const uint8_t> data)
{
    Encoder enc;
    enc.put(recordTag);
    enc.put(e.offset);
    enc.put(e.frames);
    enc.put(e.stride);
    enc.put(e.lanes);
    enc.put(static_cast<int64_t>(data.size()));
    return enc.bytes;
}

bool readPreamble(int fd, ImageScan &scan)
{
    std::array<uint8_t, preambleBytes> bytes {};
    if (!readExactlyAt(fd, bytes, 0)) {
        scan.problem = "its first bytes are missing";
        return false;
    }
    Decoder dec(bytes);
    std::array<uint8_t, 8> found {};
    dec.get(found);
    // The array is exactly preambleBytes long, so the seal covers every field read below.
    if (found != magic || !dec.sealed()) {
        scan.problem = "its first bytes are not those of an undo step";
        return false;
    }
    scan.info.kind = static_cast<StepKind>(dec.get<uint8_t>());
    scan.info.tracks = dec.get<uint8_t>();
    scan.info.created = dec.get<int64_t>();
    scan.info.length = dec.get<int64_t>();
    scan.info.inode = dec.get<uint64_t>();
    scan.validEnd = preambleBytes;
    return true;
}

// Fills scan.end and count only after the tag and the checksum have held, so a failed try leaves
// both as they were.
bool decodeEnd(std::span<const uint8_t> bytes, ImageScan &scan, uint32_t &count)
{
    Decoder dec(bytes);
    if (dec.get<uint8_t>() != endTag || !dec.sealed()) {
        return false;
    }
    scan.end.length = dec.get<int64_t>();
    dec.get(scan.end.date);
    count = dec.get<uint32_t>();
    return true;
}

bool validExtent(const Extent &e, int64_t dataBytes)
{
    // A lane is a two-byte sample, hence the even stride. The stored data size must agree with the
    // one worked out from the extent, because later code sizes its buffers by the extent.
    return e.offset >= 0 && e.stride > 0 && (e.lanes == 0 || e.stride % 2 == 0)
        && e.dataBytes() == dataBytes;
}

// Reads the record at `at`; false at a record that is not whole or not sound (problem says
// which), with torn true when it reaches past the end of the file: the step was cut off there.
bool readRecord(int fd, int64_t at, int64_t fileLength, ImageScan &scan, bool &torn)
{
    std::array<uint8_t, recordHeadBytes> head {};
    torn = at + int64_t {recordHeadBytes} > fileLength;
    if (torn || !readExactlyAt(fd, head, at)) {
        return false;
    }
    Decoder dec(head);
    if (dec.get<uint8_t>() != recordTag) {
        return false;
    }
    Extent e;
    e.offset = dec.get<int64_t>();
    e.frames = dec.get<uint32_t>();
    e.stride = dec.get<uint32_t>();
    e.lanes = dec.get<uint32_t>();
    const auto dataBytes = dec.get<int64_t>();
    const int64_t dataAt = at + int64_t {recordHeadBytes};
    if (dataBytes < 0 || dataAt + dataBytes + 4 > fileLength) {
        // A size that runs past the end of the file fits a record cut off while being written; a
        // negative one can only be damage.
        torn = dataBytes >= 0;
        return false;
    }
    std::vector<uint8_t> data(static_cast<size_t>(dataBytes) + 4);
    if (!readExactlyAt(fd, data, dataAt)) {
        return false;
    }
    const uint32_t stored = Decoder(std::span(data).last(4)).get<uint32_t>();
    // The data's sum carries on from the head's, as in ImageWriter::add(), so one stored sum
    // covers both.
    const uint32_t sum = crc32(std::span(data).first(data.size() - 4), crc32(head));
    if (stored != sum || !validExtent(e, dataBytes)) {
        // A record that ends the file but does not add up was being written when the step died.
        torn = dataAt + dataBytes + 4 == fileLength;
        return false;
    }
    scan.records.push_back({e, dataAt});
    // Moves past whole records only, so it marks where a torn image can be cut and continued.
    scan.validEnd = dataAt + dataBytes + 4;
    return true;
}

void scanRecords(int fd, int64_t fileLength, ImageScan &scan)
{
    int64_t at = scan.validEnd;
    while (at < fileLength) {
        std::array<uint8_t, 1> tag {};
        if (!readExactlyAt(fd, tag, at)) {
            break;
        }
        // The closing tag counts only with exactly 25 bytes left. With 10 left the closing record
        // itself was cut short, and readRecord() reports it as torn because no 29-byte head fits.
        if (tag[0] == endTag && at + int64_t {endBytes} == fileLength) {
            std::array<uint8_t, endBytes> bytes {};
            uint32_t count = 0;
            // The count exposes a record missing from the middle, which the single checksums would
            // not show.
            if (readExactlyAt(fd, bytes, at) && decodeEnd(bytes, scan, count)
                && count == scan.records.size()) {
                scan.state = ImageScan::State::Complete;
                return;
            }
            scan.problem = "its closing record is damaged";
            scan.state = ImageScan::State::Damaged;
            return;
        }
        bool torn = false;
        if (!readRecord(fd, at, fileLength, scan, torn)) {
            // Appended and synced record by record: only the last one can be cut off.
            scan.state = torn ? ImageScan::State::Unended : ImageScan::State::Damaged;
            if (!torn) {
                scan.problem = "a record at byte " + std::to_string(at) + " is damaged";
            }
            return;
        }
        at = scan.validEnd;
    }
    // The file stops right after a whole record, or could not be read further: the step was not
    // closed.
    scan.state = ImageScan::State::Unended;
}

} // namespace

int64_t imageFileBytes(int64_t records, int64_t dataBytes)
{
    // Two records with 1000 bytes of data between them take 38 + 2 * 33 + 1000 + 25 = 1129 bytes.
    return int64_t {preambleBytes} + records * int64_t {recordHeadBytes + 4} + dataBytes
        + int64_t {endBytes};
}

int64_t Extent::dataBytes() const
{
    // With lanes set, each set bit stores one two-byte sample per frame: 100 frames with lanes
    // 0b101 give 400 bytes.
    return lanes == 0 ? span() : int64_t {frames} * std::popcount(lanes) * 2;
}

Extent Extent::clippedTo(int64_t length) const
{
    Extent e = *this;
    const int64_t room = std::max<int64_t>(length - offset, 0);
    if (lanes == 0) {
        // A plain extent can be cut at any byte, so it becomes one frame as long as what is left,
        // possibly 0.
        e.frames = 1;
        e.stride = static_cast<uint32_t>(std::min(room, span()));
    } else {
        // Only whole frames are kept: 1001 bytes of room at a stride of 4 leave 250 frames.
        e.frames = static_cast<uint32_t>(std::min<int64_t>(frames, room / stride));
    }
    return e;
}

// Bit 0 of lanes is the first sample of a frame: with stride 4 and lanes 0b10, bytes 2 and 3 of
// each frame are taken. The caller provides dataBytes() bytes at data.
void gatherLanes(const Extent &extent, std::span<const uint8_t> spanBytes, uint8_t *data)
{
    if (extent.lanes == 0) {
        std::copy(spanBytes.begin(), spanBytes.end(), data);
        return;
    }
    for (uint32_t f = 0; f < extent.frames; ++f) {
        const uint8_t *frame = spanBytes.data() + size_t {f} * extent.stride;
        for (uint32_t lane = 0; lane < extent.stride / 2; ++lane) {
            if ((extent.lanes >> lane & 1U) != 0) {
                *data++ = frame[2 * lane];
                *data++ = frame[2 * lane + 1];
            }
        }
    }
}

// The reverse of gatherLanes(). Lanes not chosen are left alone, so spanBytes must already hold
// the recording's present frames when lanes is not 0.
void scatterLanes(const Extent &extent, const uint8_t *data, std::span<uint8_t> spanBytes)
{
    if (extent.lanes == 0) {
        std::copy_n(data, spanBytes.size(), spanBytes.begin());
        return;
    }
    for (uint32_t f = 0; f < extent.frames; ++f) {
        uint8_t *frame = spanBytes.data() + size_t {f} * extent.stride;
        for (uint32_t lane = 0; lane < extent.stride / 2; ++lane) {
            if ((extent.lanes >> lane & 1U) != 0) {
                frame[2 * lane] = *data++;
                frame[2 * lane + 1] = *data++;
            }
        }
    }
}

ImageWriter::~ImageWriter()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ImageWriter::create(const std::string &path, const ImageInfo &info)
{
    // O_EXCL makes an image already of that name a failure instead of overwriting it.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return false;
    }
    Encoder enc;
    enc.put(std::span<const uint8_t>(magic));
    enc.put(static_cast<uint8_t>(info.kind));
    enc.put(info.tracks);
    enc.put(info.created);
    enc.put(info.length);
    enc.put(info.inode);
    enc.seal();
    return append(enc.bytes) && sync();
}

// Continues an image that was cut short: the file is cut at validEnd, which drops a torn record,
// and records must be the number of whole ones before it, since finish() writes the total that a
// scan compares.
bool ImageWriter::reopen(const std::string &path, int64_t validEnd, uint32_t records)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0 || ::ftruncate(fd_, validEnd) != 0) {
        return false;
    }
    position_ = validEnd;
    records_ = records;
    return true;
}

// Does not sync; a caller that needs the record on disk before going on calls sync(), otherwise
// finish() does it.
bool ImageWriter::add(const Extent &extent, std::span<const uint8_t> data)
{
    const std::vector<uint8_t> head = encodeRecordHead(extent, data);
    Encoder sum;
    sum.put(crc32(data, crc32(head)));
    const int64_t start = position_;
    if (!append(head) || !append(data) || !append(sum.bytes)) {
        // A piece of a record left behind would stand between the records and the end.
        const int reason = errno;
        (void)::ftruncate(fd_, start);
        position_ = start;
        errno = reason;
        return false;
    }
    ++records_;
    return true;
}

bool ImageWriter::sync()
{
    return ::fdatasync(fd_) == 0;
}

bool ImageWriter::finish(const ImageEnd &end)
{
    Encoder enc;
    enc.put(endTag);
    enc.put(end.length);
    enc.put(std::span<const uint8_t>(end.date));
    enc.put(records_);
    enc.seal();
    if (!append(enc.bytes) || !sync()) {
        return false;
    }
    // Given up before the close, so the destructor does not close the descriptor a second time.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

bool ImageWriter::append(std::span<const uint8_t> bytes)
{
    if (fd_ < 0 || !writeExactlyAt(fd_, bytes, position_)) {
        // Callers build their message from errno, so a failure that set none still gets a reason.
        if (errno == 0) {
            errno = EIO;
        }
        return false;
    }
    position_ += int64_t(bytes.size());
    return true;
}

// Without withData only the preamble and the last 25 bytes are read. That is enough to list a
// step, but says nothing about its records, whose number is not compared either.
ImageScan scanImage(const std::string &path, bool withData)
{
    ImageScan scan;
    PosixFile file = PosixFile::openForReading(path);
    if (!file.isOpen()) {
        scan.problem = std::string("it cannot be read: ") + std::strerror(errno);
        return scan;
    }
    const int64_t length = lengthOfOpenFile(file.fd());
    if (!readPreamble(file.fd(), scan)) {
        return scan;
    }
    if (withData) {
        scanRecords(file.fd(), length, scan);
        return scan;
    }
    std::array<uint8_t, endBytes> bytes {};
    uint32_t count = 0;
    const bool ended = length >= int64_t {preambleBytes + endBytes}
        && readExactlyAt(file.fd(), bytes, length - int64_t {endBytes})
        && decodeEnd(bytes, scan, count);
    scan.state = ended ? ImageScan::State::Complete : ImageScan::State::Unended;
    return scan;
}

bool dateFromHeaderExtent(const Extent &extent, std::span<const uint8_t> data,
                          std::array<uint8_t, 8> &date)
{
    // The date takes bytes 56 to 63, and all eight must be covered: an extent at offset 0 needs at
    // least 64 bytes of data.
    if (extent.lanes != 0 || extent.offset > dateOffset
        || extent.offset + int64_t(data.size()) < dateOffset + 8) {
        return false;
    }
    std::copy_n(data.begin() + (dateOffset - extent.offset), 8, date.begin());
    return true;
}

bool currentState(int fd, ImageEnd &state)
{
    state.length = lengthOfOpenFile(fd);
    state.date.fill(0);
    if (state.length < 0) {
        return false;
    }
    // A recording too short to hold a whole date is still a valid state, with a date of zeros.
    return state.length < dateOffset + 8 || readExactlyAt(fd, state.date, dateOffset);
}
