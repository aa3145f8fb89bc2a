// Feeds arbitrary journals to the undo journal: the folder scan and listing, the recovery a writer
// runs on opening a recording, undo and redo. An input is a recording and the files of its
// journal folder (some of them links to a file outside); see unpack below. Any crash, sanitizer
// report or broken invariant (abort) is a finding. The invariants: nothing outside the recording
// and its journal changes, a refused undo or redo leaves the recording as it was, an undo that
// is done can be redone to the bytes before it, and no journal makes the recording take more of
// the disk than the bytes it holds. The seed corpus is made by make_journal_seeds.py from journals
// that tamrix-cli keeps.

#include "engine/format/PosixFile.h"
#include "engine/undo/JournalCoding.h"
#include "engine/undo/JournalFolder.h"
#include "engine/undo/JournalIdentity.h"
#include "engine/undo/UndoJournal.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// One scratch folder per process, so parallel fuzzing jobs do not share it; removed at exit.
class Scratch
{
public:
    Scratch()
    {
        const fs::path base
            = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "tamrix-journal-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        root = pattern;
        recordingFolder = root / "recordings";
        outside = root / "outside";
    }
    ~Scratch() { fs::remove_all(root); }

    fs::path root;
    fs::path recordingFolder;
    fs::path outside;
};

Scratch &scratch()
{
    static Scratch folder;
    return folder;
}

// The names an input's files may take in the journal folder; the first is the recording itself
// and the last the journal folder's own name.
const std::array<const char *, 16> names {
    "",
    "identity",
    "000001.undo",
    "000001.redo",
    "000002.undo",
    "000002.redo",
    "000001.toredo",
    "000001.toundo",
    "000002.toredo",
    "000002.toundo",
    "000001.file",
    "000002.file",
    "999999.undo",
    "000003.undo",
    "000003.file",
    ".",
};

// What the harness mends before the journal sees it, so that inputs reach past the checksums.
enum Mend : uint8_t {
    WriteIdentity = 1, // a sound identity bound to the recording
    StampImages = 2, // that identity into every image that has room for one
    SealImages = 4, // every checksum of every image made to add up
};

const JournalId fuzzId {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                        0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xf0, 0x0f};

void putU32(Bytes &b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        b[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
}

// Walks an image as the reader does and makes each checksum fit what it covers.
void seal(Bytes &image, bool stamp)
{
    constexpr size_t head = 29;
    constexpr size_t end = 25;
    const bool marked = image.size() >= 8 && image[7] == '2';
    const size_t preamble = marked ? 54 : 38;
    if (image.size() < preamble) {
        return;
    }
    if (marked && stamp) {
        std::copy(fuzzId.begin(), fuzzId.end(), image.begin() + 34);
    }
    putU32(image, preamble - 4, crc32(std::span(image).first(preamble - 4)));
    size_t at = preamble;
    while (at < image.size()) {
        if (image[at] == 'Z' && image.size() - at == end) {
            putU32(image, at + end - 4, crc32(std::span(image).subspan(at, end - 4)));
            return;
        }
        if (image.size() - at < head + 4) {
            return;
        }
        const uint64_t declared = Decoder(std::span(image).subspan(at + 21, 8)).get<uint64_t>();
        if (declared > image.size() - at - head - 4) {
            return;
        }
        const size_t sumAt = at + head + size_t(declared);
        putU32(image, sumAt, crc32(std::span(image).subspan(at, sumAt - at)));
        at = sumAt + 4;
    }
}

struct Input
{
    uint8_t mend = 0;
    Bytes recording;
    struct File
    {
        std::string name;
        uint8_t form; // 0 a file, 1 a link to the file outside, 2 a link to the outside folder
        Bytes bytes;
    };
    std::vector<File> files;
};

// [mend] then entries of [name index | form << 4][length, 2 bytes][bytes]; the first entry for
// name 0 is the recording.
Input unpack(const uint8_t *data, size_t size)
{
    Input input;
    size_t at = 0;
    if (size > 0) {
        input.mend = data[at++];
    }
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        const size_t length
            = std::min<size_t>(data[at + 1] | size_t {data[at + 2]} << 8, size - at - 3);
        const Bytes bytes(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        const auto name = size_t(selector & 15);
        if (name == 0) {
            input.recording = bytes;
        } else {
            input.files.push_back({names[name], uint8_t((selector >> 4) % 3), bytes});
        }
    }
    return input;
}

void writeFile(const fs::path &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    check(bool(out));
}

Bytes readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The outside: a file and a folder that links in the journal point at; nothing may change them.
const Bytes outsideBytes(4000, 0x5a);

void lay(const Input &input, const std::string &recording)
{
    const Scratch &s = scratch();
    fs::remove_all(s.recordingFolder);
    fs::remove_all(s.outside);
    fs::create_directories(s.recordingFolder);
    fs::create_directories(s.outside / "folder");
    writeFile(s.outside / "file", outsideBytes);
    writeFile(s.outside / "folder" / "000001.undo", outsideBytes);
    writeFile(recording, input.recording);
    const fs::path journal = UndoJournal::folderOf(recording);
    fs::create_directory(journal);
    bool folderIsALink = false;
    for (const Input::File &file : input.files) {
        const fs::path path = journal / file.name;
        std::error_code ignored;
        if (file.name == std::string(".")) {
            folderIsALink = folderIsALink || file.form != 0;
        } else if (file.form != 0) {
            fs::remove_all(path, ignored);
            fs::create_symlink(s.outside / (file.form == 1 ? "file" : "folder"), path, ignored);
        } else {
            fs::remove_all(path, ignored); // never written through a link laid before it
            Bytes bytes = file.bytes;
            if ((input.mend & SealImages) != 0 && file.name != std::string("identity")) {
                seal(bytes, (input.mend & StampImages) != 0);
            }
            writeFile(path, bytes);
        }
    }
    // Last, so that no file of the input is laid through the link.
    if (folderIsALink) {
        fs::remove_all(journal);
        fs::create_directory_symlink(s.outside / "folder", journal);
    }
    if ((input.mend & WriteIdentity) != 0) {
        std::string problem;
        const JournalFolder folder = JournalFolder::open(journal, problem);
        PosixFile file = PosixFile::openForReading(recording);
        FileBinding binding;
        if (folder.isOpen() && file.isOpen() && bindingOf(file.fd(), binding)) {
            JournalIdentity identity;
            identity.id = fuzzId;
            identity.recording = binding;
            identity.unmarkedSteps = 3;
            writeIdentity(folder, identity);
        }
    }
}

int64_t bytesHeld(const Input &input)
{
    int64_t total = 0;
    for (const Input::File &file : input.files) {
        total += int64_t(file.bytes.size());
    }
    return total;
}

void checkOutsideUnchanged()
{
    const Scratch &s = scratch();
    check(readFile(s.outside / "file") == outsideBytes);
    check(readFile(s.outside / "folder" / "000001.undo") == outsideBytes);
    check(std::distance(fs::directory_iterator(s.outside / "folder"), fs::directory_iterator {})
          == 1);
}

// What a recording holds: its bytes, or for one past a size worth reading (a long hole an
// image may leave) its length and the bytes it takes on disk.
struct Held
{
    int64_t length = 0;
    int64_t allocated = 0;
    Bytes bytes;

    bool operator==(const Held &) const = default;
};

Held heldBy(const std::string &recording)
{
    struct stat st
    {
    };
    check(::stat(recording.c_str(), &st) == 0);
    Held held {int64_t(st.st_size), int64_t(st.st_blocks) * 512, {}};
    if (held.length <= (64 << 20)) {
        held.bytes = readFile(recording);
    }
    return held;
}

// No journal makes the recording take more of the disk than the bytes it holds, nor lengthen
// it past them by more than an import's gap.
void checkBounded(const std::string &recording, int64_t bytes)
{
    const Held held = heldBy(recording);
    check(held.allocated <= bytes + (1 << 20));
    check(held.length <= bytes + MaxHoleBytes);
}

// Undo or redo: refused, the recording is as it was; done, the other gives it back.
void takeBackAndForth(const std::string &recording, bool redoFirst, int64_t bytes)
{
    UndoJournal journal(recording);
    const Held before = heldBy(recording);
    std::string error;
    const bool done = redoFirst ? journal.redo(error) : journal.undo(error);
    check(done || !error.empty());
    checkBounded(recording, bytes);
    if (!done) {
        // "Open it again to finish" is the one refusal that may have moved bytes: the system
        // failed under the apply, which a scratch folder in memory does not do.
        check(heldBy(recording) == before);
        return;
    }
    check(redoFirst ? journal.undo(error) : journal.redo(error));
    const Held back = heldBy(recording);
    check(back.length == before.length && back.bytes == before.bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Input input = unpack(data, size);
    const std::string recording = (scratch().recordingFolder / "song.ovw").string();
    lay(input, recording);
    const int64_t bytes = int64_t(input.recording.size()) + bytesHeld(input);

    UndoJournal journal(recording);
    for (const UndoStep &step : journal.steps()) {
        check(step.number >= 1 && step.number <= UndoJournal::MaxStepNumber);
        check(!step.name().empty());
    }
    for (const std::string &note : journal.recover()) {
        check(!note.empty());
    }
    checkBounded(recording, bytes);
    takeBackAndForth(recording, false, bytes);
    takeBackAndForth(recording, true, bytes);
    checkOutsideUnchanged();
    return 0;
}
