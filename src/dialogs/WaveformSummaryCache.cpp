/*
 * Keeps each summary in a file of its own and gives it back only when it matches the recording
 * exactly. A file holds the magic, a checksum and a body: byte order mark, path, size, change
 * time, tracks, frames, fine points, coarse points. save and load must handle these fields in the
 * same order and widths. load fills the caller's summary only after every test has passed, so
 * false leaves it untouched.
 */
#include "dialogs/WaveformSummaryCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>

namespace WaveformSummaryCache {

namespace {

// The points are written as they lie in memory.
static_assert(sizeof(SampleRange) == 2 * sizeof(int16_t));

// A change to the fields or their order needs a different magic; files written before it would
// still pass the checksum and be read by the wrong layout.
constexpr char magic[8] = {'T', 'M', 'X', 'W', 'S', 'U', 'M', '1'};
// Written in the machine's own order; read back elsewhere it reads differently and is refused.
constexpr uint32_t byteOrderMark = 0x01020304;
constexpr qsizetype checksumAt = sizeof(magic);
constexpr qsizetype bodyAt = checksumAt + sizeof(uint64_t);

// A 64-bit checksum of the body, word by word: quick enough to check 20 MB on every load, and
// changed by any damage a disk or a truncated write can do.
uint64_t checksum(const char *data, qsizetype size)
{
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(size);
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        // Copied because the data need not be aligned for a 64-bit read. A body of 20 bytes is
        // taken as two words and then four single bytes.
        std::memcpy(&word, data + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    for (; at < size; ++at) {
        hash = (hash ^ static_cast<unsigned char>(data[at])) * 0xC4CEB9FE1A85EC53ull;
    }
    return hash;
}

template<typename T> void put(QByteArray &out, T value)
{
    // The type of the argument decides how many bytes are written, which is why save casts sizes
    // and counts to the widths load expects.
    out.append(reinterpret_cast<const char *>(&value), sizeof(value));
}

void putRanges(QByteArray &out, const std::vector<SampleRange> &ranges)
{
    out.append(reinterpret_cast<const char *>(ranges.data()),
               static_cast<qsizetype>(ranges.size() * sizeof(SampleRange)));
}

class Reader
{
public:
    explicit Reader(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }
    template<typename T> bool get(T &value) { return take(&value, sizeof(value)); }
    bool take(void *out, qsizetype size)
    {
        // Comparing with what is left, rather than adding to m_at, cannot overflow. A refused take
        // leaves the position where it was.
        if (size < 0 || m_bytes.size() - m_at < size) {
            return false;
        }
        std::memcpy(out, m_bytes.constData() + m_at, static_cast<size_t>(size));
        m_at += size;
        return true;
    }
    bool takeRanges(std::vector<SampleRange> &ranges)
    {
        // Fills as many ranges as the vector already has, so it must be sized beforehand.
        return take(ranges.data(), static_cast<qsizetype>(ranges.size() * sizeof(SampleRange)));
    }
    bool atEnd() const { return m_at == m_bytes.size(); }
    void seek(qsizetype at) { m_at = at; }

private:
    // Held by reference: the bytes must outlive the reader.
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};

} // namespace

QString defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("waveforms"));
}

QString fileFor(const QString &folder, const std::string &canonicalPath)
{
    // Hashing gives a name of fixed length without separators, whatever the path contains. Only 32
    // hex digits, half the digest, are used; should two paths share them, the path stored in the
    // file tells them apart.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(canonicalPath),
                                                       QCryptographicHash::Sha256);
    return QDir(folder).filePath(QString::fromLatin1(digest.toHex().left(32))
                                 + QStringLiteral(".summary"));
}

bool load(const QString &file, const SummaryKey &key, const RecordingLayout &layout,
          WaveformSummary &summary)
{
    QFile in(file);
    if (key.size < 0 || !in.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (bytes.size() < bodyAt || std::memcmp(bytes.constData(), magic, sizeof(magic)) != 0) {
        return false;
    }
    Reader reader(bytes);
    reader.seek(checksumAt);
    uint64_t stored = 0;
    if (!reader.get(stored)
        || stored != checksum(bytes.constData() + bodyAt, bytes.size() - bodyAt)) {
        return false;
    }
    uint32_t order = 0;
    uint32_t pathBytes = 0;
    SummaryKey found;
    int32_t tracks = 0;
    int64_t frames = 0;
    // The path length is bounded by the file's own size before it is used to resize the string.
    if (!reader.get(order) || order != byteOrderMark || !reader.get(pathBytes)
        || pathBytes > static_cast<uint32_t>(bytes.size())) {
        return false;
    }
    found.path.resize(pathBytes);
    if (!reader.take(found.path.data(), pathBytes) || !reader.get(found.size)
        || !reader.get(found.modifiedNs) || !reader.get(tracks) || !reader.get(frames)) {
        return false;
    }
    // Tested before the points are allocated, so the amount of memory follows from the recording's
    // real length and layout, not from the cache file alone.
    if (found != key || tracks != layout.tracks || frames != wholeFrames(layout, key.size)) {
        return false;
    }
    WaveformSummary loaded(tracks, frames);
    // Both levels were sized by the constructor, and bytes left over refuse the file just as
    // missing ones do.
    if (!reader.takeRanges(loaded.fineData()) || !reader.takeRanges(loaded.coarseData())
        || !reader.atEnd()) {
        return false;
    }
    summary = std::move(loaded);
    return true;
}

bool save(const QString &file, const SummaryKey &key, const WaveformSummary &summary)
{
    QByteArray body;
    // The fixed fields take 36 bytes, so 64 leaves room and the body is built without growing.
    body.reserve(static_cast<qsizetype>(64 + key.path.size()
                                        + (summary.fineData().size() + summary.coarseData().size())
                                            * sizeof(SampleRange)));
    put(body, byteOrderMark);
    put(body, static_cast<uint32_t>(key.path.size()));
    body.append(key.path.data(), static_cast<qsizetype>(key.path.size()));
    put(body, key.size);
    put(body, key.modifiedNs);
    put(body, static_cast<int32_t>(summary.tracks()));
    put(body, summary.frames());
    putRanges(body, summary.fineData());
    putRanges(body, summary.coarseData());

    // The head comes second because its checksum needs the finished body.
    QByteArray head(magic, sizeof(magic));
    put(head, checksum(body.constData(), body.size()));

    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so an earlier summary
    // survives a failed save. A failed write makes commit return false, so the writes are not
    // tested one by one.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    out.write(head);
    out.write(body);
    return out.commit();
}

} // namespace WaveformSummaryCache
