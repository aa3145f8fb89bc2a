/*
 * Builds, saves and loads the record that ties a journal to its recording. bindingOf describes an
 * open file, freshIdentity joins that to a random id, and writeIdentity and readIdentity carry the
 * result through a fixed-length, checksummed file. Writing goes to a second name that is then
 * renamed over the first, so a reader finds either the old record or the new one whole.
 */
#include "engine/undo/JournalIdentity.h"

#include "engine/undo/JournalCoding.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::array<uint8_t, 8> magic {'T', 'M', 'X', 'J', 'R', 'N', 'L', '1'};
// 61 bytes: magic, id, device, inode, birth flag, birth seconds, nanoseconds, unmarked steps and
// checksum, in the order writeIdentity puts them.
constexpr size_t identityBytes = 8 + 16 + 8 + 8 + 1 + 8 + 4 + 4 + 4;
const std::string fileName = "identity";
const std::string newFileName = "identity.new";

} // namespace

bool FileBinding::sameFileAs(const FileBinding &other) const
{
    // When either side lacks a birth time the two cannot be compared by it, and device and inode
    // decide.
    if (bornKnown && other.bornKnown) {
        return bornSeconds == other.bornSeconds && bornNanoseconds == other.bornNanoseconds;
    }
    return device == other.device && inode == other.inode;
}

bool bindingOf(int fd, FileBinding &binding)
{
    struct statx sx
    {
    };
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) {
        return false;
    }
    // Device 8:1 becomes 0x800000001: the major number in the upper half, the minor in the lower.
    binding.device = (uint64_t {sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    binding.inode = sx.stx_ino;
    binding.bornKnown = (sx.stx_mask & STATX_BTIME) != 0;
    binding.bornSeconds = binding.bornKnown ? sx.stx_btime.tv_sec : 0;
    binding.bornNanoseconds = binding.bornKnown ? sx.stx_btime.tv_nsec : 0;
    return true;
}

JournalIdentity freshIdentity(const FileBinding &recording, int32_t unmarkedSteps)
{
    JournalIdentity identity;
    size_t filled = 0;
    while (filled < identity.id.size()) {
        const ssize_t n = ::getrandom(identity.id.data() + filled, identity.id.size() - filled, 0);
        if (n > 0) {
            filled += size_t(n);
        } else if (errno != EINTR) {
            break;
        }
    }
    identity.recording = recording;
    identity.unmarkedSteps = unmarkedSteps;
    return identity;
}

bool readIdentity(const JournalFolder &folder, JournalIdentity &identity, std::string &problem)
{
    problem.clear();
    if (!folder.exists(fileName)) {
        return false;
    }
    PosixFile file = folder.openFile(fileName, problem);
    if (!file.isOpen()) {
        problem = "its identity cannot be read: " + problem;
        return false;
    }
    std::array<uint8_t, identityBytes> bytes {};
    // Decoder does no bounds checks of its own, so the length must match exactly before anything
    // is decoded.
    if (lengthOfOpenFile(file.fd()) != int64_t {identityBytes}
        || !readExactlyAt(file.fd(), bytes, 0)) {
        problem = "its identity is damaged";
        return false;
    }
    Decoder dec(bytes);
    std::array<uint8_t, 8> found {};
    dec.get(found);
    // identity is not touched until magic and checksum hold, so a damaged file leaves the caller's
    // copy as it was.
    if (found != magic || !dec.sealed()) {
        problem = "its identity is damaged";
        return false;
    }
    dec.get(identity.id);
    identity.recording.device = dec.get<uint64_t>();
    identity.recording.inode = dec.get<uint64_t>();
    identity.recording.bornKnown = dec.get<uint8_t>() != 0;
    identity.recording.bornSeconds = dec.get<int64_t>();
    identity.recording.bornNanoseconds = dec.get<uint32_t>();
    identity.unmarkedSteps = dec.get<int32_t>();
    return true;
}

bool writeIdentity(const JournalFolder &folder, const JournalIdentity &identity)
{
    Encoder enc;
    enc.put(std::span<const uint8_t>(magic));
    enc.put(std::span<const uint8_t>(identity.id));
    enc.put(identity.recording.device);
    enc.put(identity.recording.inode);
    enc.put(static_cast<uint8_t>(identity.recording.bornKnown ? 1 : 0));
    enc.put(identity.recording.bornSeconds);
    enc.put(identity.recording.bornNanoseconds);
    enc.put(identity.unmarkedSteps);
    enc.seal();
    // A file left behind by an interrupted write would make createFile fail.
    folder.remove(newFileName);
    PosixFile file = folder.createFile(newFileName);
    // The data is synced before the rename; in the other order a power cut could leave the name on
    // an incomplete file.
    const bool written = file.isOpen() && writeExactlyAt(file.fd(), enc.bytes, 0)
        && ::fdatasync(file.fd()) == 0 && file.close() && folder.rename(newFileName, fileName);
    if (!written) {
        const int reason = errno != 0 ? errno : EIO;
        folder.remove(newFileName);
        errno = reason;
        return false;
    }
    folder.sync();
    return true;
}
