#include "dialogs/WaveformSummaryFile.h"

#include "engine/format/PosixFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WaveformSummaryFile {

namespace {

// The points are written as they lie in memory.
static_assert(sizeof(SampleRange) == 2 * sizeof(int16_t));

constexpr char magic[8] = {'T', 'M', 'X', 'W', 'S', 'U', 'M', '1'};
// Written in the machine's own order; read back elsewhere it reads differently and is refused.
constexpr uint32_t byteOrderMark = 0x01020304;
constexpr size_t checksumAt = sizeof(magic);
constexpr size_t bodyAt = checksumAt + sizeof(uint64_t);
static_assert(bodyAt == HeadBytes);
// Byte order, path length, recording size and change time, tracks, frames.
constexpr size_t fixedBody = 4 + 4 + 8 + 8 + 4 + 8;

// A 64-bit checksum of the body, word by word: quick enough to check 20 MB on every load, and
// changed by any damage a disk or a truncated write can do.
uint64_t checksum(const char *data, size_t size)
{
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(size);
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, data + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    for (; at < size; ++at) {
        hash = (hash ^ static_cast<unsigned char>(data[at])) * 0xC4CEB9FE1A85EC53ull;
    }
    return hash;
}

int64_t pointBytes(int tracks, int64_t frames)
{
    const int64_t points = WaveformSummary::pointsFor(frames, WaveformSummary::FineFrames)
        + WaveformSummary::pointsFor(frames, WaveformSummary::CoarseFrames);
    return points * tracks * static_cast<int64_t>(sizeof(SampleRange));
}

void putBytes(std::vector<char> &out, const void *data, size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    out.insert(out.end(), bytes, bytes + size);
}

template<typename T> void put(std::vector<char> &out, T value)
{
    putBytes(out, &value, sizeof(value));
}

void putRanges(std::vector<char> &out, const std::vector<SampleRange> &ranges)
{
    putBytes(out, ranges.data(), ranges.size() * sizeof(SampleRange));
}

class Reader
{
public:
    explicit Reader(std::span<const char> bytes)
        : m_bytes(bytes)
    {
    }
    template<typename T> bool get(T &value) { return take(&value, sizeof(value)); }
    bool take(void *out, size_t size)
    {
        if (left() < size) {
            return false;
        }
        if (size == 0) { // `out` may be the null data of an empty summary
            return true;
        }
        std::memcpy(out, m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }
    bool takeRanges(std::vector<SampleRange> &ranges)
    {
        return take(ranges.data(), ranges.size() * sizeof(SampleRange));
    }
    size_t left() const { return m_bytes.size() - m_at; }
    void seek(size_t at) { m_at = at; }

private:
    std::span<const char> m_bytes;
    size_t m_at = 0;
};

// A shape that the points left in the file can hold exactly. Frames are bounded by those bytes
// first, so that a huge count neither overflows the sums nor is allocated.
bool shapeFits(int32_t tracks, int64_t frames, size_t left)
{
    if (tracks < 1 || tracks > RecordingLayout::MaxFrameSize || frames < 0) {
        return false;
    }
    const auto finePointsLeft = static_cast<int64_t>(left / sizeof(SampleRange) / tracks);
    return frames <= finePointsLeft * WaveformSummary::FineFrames
        && pointBytes(tracks, frames) == static_cast<int64_t>(left);
}

// The whole of a regular file of exactly `size` bytes. Links are not followed and a device or a
// pipe is not read, so a planted name can neither stall the reader nor make it read for ever.
bool readRegularFile(const std::string &path, int64_t size, std::vector<char> &bytes)
{
    PosixFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info
    {
    };
    if (!file.isOpen() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_size != size) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    return readExactlyAt(file.fd(), {reinterpret_cast<uint8_t *>(bytes.data()), bytes.size()}, 0);
}

bool writeAll(int fd, std::span<const char> bytes)
{
    return writeExactlyAt(fd, {reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()}, 0);
}

// A new file under a hidden name beside `path`, then renamed over it: the rename replaces
// whatever the name was, a link included, and never writes through it.
bool replaceFile(const std::string &path, std::span<const char> bytes)
{
    const size_t slash = path.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary = path.substr(0, nameAt) + "." + path.substr(nameAt) + ".XXXXXX";
    PosixFile file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isOpen()) {
        return false;
    }
    if (writeAll(file.fd(), bytes) && file.close()
        && std::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

int64_t encodedSize(size_t pathBytes, int tracks, int64_t frames)
{
    return static_cast<int64_t>(bodyAt + fixedBody + pathBytes) + pointBytes(tracks, frames);
}

std::vector<char> encode(const SummaryKey &key, const WaveformSummary &summary)
{
    std::vector<char> out;
    out.reserve(
        static_cast<size_t>(encodedSize(key.path.size(), summary.tracks(), summary.frames())));
    putBytes(out, magic, sizeof(magic));
    put(out, uint64_t {0});
    put(out, byteOrderMark);
    put(out, static_cast<uint32_t>(key.path.size()));
    putBytes(out, key.path.data(), key.path.size());
    put(out, key.size);
    put(out, key.modifiedNs);
    put(out, static_cast<int32_t>(summary.tracks()));
    put(out, summary.frames());
    putRanges(out, summary.fineData());
    putRanges(out, summary.coarseData());
    seal(out);
    return out;
}

void seal(std::span<char> bytes)
{
    const uint64_t sum = checksum(bytes.data() + bodyAt, bytes.size() - bodyAt);
    std::memcpy(bytes.data() + checksumAt, &sum, sizeof(sum));
}

bool decode(std::span<const char> bytes, Stored &out)
{
    if (bytes.size() < bodyAt || std::memcmp(bytes.data(), magic, sizeof(magic)) != 0) {
        return false;
    }
    Reader reader(bytes);
    reader.seek(checksumAt);
    uint64_t stored = 0;
    if (!reader.get(stored) || stored != checksum(bytes.data() + bodyAt, bytes.size() - bodyAt)) {
        return false;
    }
    uint32_t order = 0;
    uint32_t pathBytes = 0;
    if (!reader.get(order) || order != byteOrderMark || !reader.get(pathBytes)
        || pathBytes > reader.left()) {
        return false;
    }
    Stored found;
    int32_t tracks = 0;
    int64_t frames = 0;
    found.key.path.resize(pathBytes);
    if (!reader.take(found.key.path.data(), pathBytes) || !reader.get(found.key.size)
        || !reader.get(found.key.modifiedNs) || !reader.get(tracks) || !reader.get(frames)
        || !shapeFits(tracks, frames, reader.left())) {
        return false;
    }
    found.summary = WaveformSummary(tracks, frames);
    if (!reader.takeRanges(found.summary.fineData())
        || !reader.takeRanges(found.summary.coarseData())) {
        return false;
    }
    out = std::move(found);
    return true;
}

bool load(const std::string &file, const SummaryKey &key, const RecordingLayout &layout,
          WaveformSummary &summary)
{
    if (key.size < 0 || !layout.usable()) {
        return false;
    }
    const int64_t frames = wholeFrames(layout, key.size);
    std::vector<char> bytes;
    Stored found;
    if (!readRegularFile(file, encodedSize(key.path.size(), layout.tracks, frames), bytes)
        || !decode(bytes, found) || found.key != key || found.summary.tracks() != layout.tracks
        || found.summary.frames() != frames) {
        return false;
    }
    summary = std::move(found.summary);
    return true;
}

bool save(const std::string &file, const SummaryKey &key, const WaveformSummary &summary)
{
    return replaceFile(file, encode(key, summary));
}

} // namespace WaveformSummaryFile
