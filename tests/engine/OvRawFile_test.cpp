/*
 * Exercises a file object that transfers raw buffers at byte offsets, against real files in a
 * temporary folder. Init stores mode, name and write-through choice; the first permitted transfer
 * opens the file by itself, and later transfers continue from the current position unless one is
 * given. Misuse such as an illegal mode or count is reported through the host's message box, which
 * the tests record, while failures of the system show up in return values and byte counts. Some
 * cases rely on POSIX and Linux features such as /dev/full and /proc.
 */
#include "engine/EngineHost.h"
#include "engine/format/OvRawFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Keeps each message text in order and answers Ok at once, so tests can compare exact reports
// without waiting for a user.
class RecordingHost : public EngineHost
{
public:
    void yield(std::chrono::milliseconds) override { }
    MessageResult messageBox(const std::string &text, MessageButtons) override
    {
        messages.push_back(text);
        return MessageResult::Ok;
    }
    int clockTicks() const override { return 0; }
    void setClockTicks(int) override { }

    std::vector<std::string> messages;
};

// Gives each test its own folder and message list, since googletest builds a new fixture object
// per test. Files left by one test cannot affect another.
class OvRawFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the
        // folder's real name is read from that string afterwards.
        std::string pattern = (fs::temp_directory_path() / "ovrawfile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string pathOf(const std::string &name) const { return (dir / name).string(); }

    // A file of `bytes` bytes whose byte i holds i modulo 251.
    std::string makeFile(const std::string &name, std::size_t bytes) const
    {
        std::vector<char> content(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            content[i] = static_cast<char>(i % 251);
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the path is returned.
        std::ofstream(pathOf(name), std::ios::binary).write(content.data(), content.size());
        return pathOf(name);
    }

    fs::path dir;
    RecordingHost host;
};

TEST_F(OvRawFileTest, IllegalOpenModeIsReportedAndNothingStored)
{
    const std::string path = makeFile("a.ovw", 16);
    // Legal modes run from 1 to 3; these values lie just outside that range or below zero.
    for (int32_t mode : {0, 4, -1}) {
        host.messages.clear();
        OvRawFile file(host);
        file.Init(mode, path, false);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], "OvRawFile: Illegal open mode: " + std::to_string(mode));
        // The rejected Init kept no name, so opening fails and the later read reports a missing
        // name instead of the illegal mode.
        EXPECT_FALSE(file.OpenFile());
        std::vector<int16_t> buffer(4);
        EXPECT_FALSE(file.ReadFile(buffer));
        EXPECT_EQ(host.messages.back(),
                  "OvRawFile: Init function not called - no filename exists.");
    }
}

TEST_F(OvRawFileTest, EmptyNameLeavesObjectUninitialised)
{
    OvRawFile file(host);
    file.Init(OvRawFile::Read, "", false);
    EXPECT_TRUE(host.messages.empty());
    std::vector<int16_t> buffer(4);
    EXPECT_FALSE(file.ReadFile(buffer));
    EXPECT_FALSE(file.EndOfFile());
    EXPECT_EQ(file.LengthOfFile(), 0);
    EXPECT_FALSE(file.CloseFile());
    // Four calls were made but three messages are expected, so a false or zero result does not
    // always come with a report.
    EXPECT_EQ(host.messages,
              (std::vector<std::string> {
                  "OvRawFile: Init function not called - no filename exists.",
                  "OvRawFile: Init function not called - no file is open.",
                  "OvRawFile: Init function not called - no filename exists.",
              }));
}

TEST_F(OvRawFileTest, TransfersTheModeDoesNotAllowAreRefused)
{
    struct Case
    {
        int32_t mode;
        bool write;
        const char *message; // nullptr: allowed
    };
    const Case cases[] = {
        {1, false, nullptr},
        {1, true, "OvRawFile: Illegal open mode for write operation: 1"},
        {2, false, "OvRawFile: Illegal open mode for read operation: 2"},
        {2, true, nullptr},
        {3, false, nullptr},
        {3, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.write ? " write" : " read"));
        host.messages.clear();
        // The file is made anew for each case because opening in mode 2 empties it.
        const std::string path = makeFile("m.ovw", 64);
        OvRawFile file(host);
        file.Init(c.mode, path, false);
        // Eight 16-bit samples make the 16 bytes expected below, and the 64-byte file is long
        // enough to fill them in one read.
        std::vector<int16_t> buffer(8, 7);
        const bool ok = c.write ? file.WriteFile(buffer) : file.ReadFile(buffer);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(host.messages, std::vector<std::string> {c.message});
            // An empty name asks whether the object has a file open at all. The mode is checked
            // before opening, so a refused transfer leaves the file closed.
            EXPECT_FALSE(file.IsOpen(""));
        } else {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(c.write ? file.NoOfBytesWritten() : file.NoOfBytesRead(), 16);
        }
    }
}

TEST_F(OvRawFileTest, OpenModesTreatExistingAndMissingFiles)
{
    struct Case
    {
        int32_t mode;
        bool exists;
        bool opens;
        int64_t lengthAfterOpen;
    };
    // Mode 1 needs an existing file, mode 2 empties or creates it, and mode 3 keeps existing
    // content or creates an empty file. That is why a 100-byte file has length 0 after opening in
    // mode 2 but 100 in mode 3.
    const Case cases[] = {
        {1, true, true, 100}, {1, false, false, 0}, {2, true, true, 0},
        {2, false, true, 0},  {3, true, true, 100}, {3, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " exists " << c.exists);
        // Removes what the previous case left or created, so that a case with exists false really
        // starts without a file.
        fs::remove(pathOf("f.ovw"));
        if (c.exists)
            makeFile("f.ovw", 100);
        OvRawFile file(host);
        file.Init(c.mode, pathOf("f.ovw"), false);
        EXPECT_EQ(file.OpenFile(), c.opens);
        EXPECT_EQ(file.OpenFile(), c.opens); // a second open keeps the file as it is
        EXPECT_EQ(file.LengthOfFile(), c.lengthAfterOpen);
        EXPECT_EQ(file.CloseFile(), c.opens);
        // Nothing is open by now, so closing again returns false, and the check after the loop
        // shows that this brings no message.
        EXPECT_FALSE(file.CloseFile());
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(OvRawFileTest, ReadPastTheEndSucceedsWithNothingRead)
{
    const std::string path = makeFile("h.ovw", 1354);
    OvRawFile file(host);
    file.Init(OvRawFile::Read, path, false);
    // The filler value 42 reveals whether a read that finds no data still touches the buffer.
    std::vector<int16_t> buffer(10, 42);
    // A count of -1 stands for the whole buffer, here 20 bytes. Offset 3000 lies beyond the 1354
    // bytes of the file, and the position stays at 3000 instead of being pulled back to the end.
    EXPECT_TRUE(file.ReadFile(buffer, -1, 3000));
    EXPECT_EQ(file.NoOfBytesRead(), 0);
    EXPECT_EQ(buffer, std::vector<int16_t>(10, 42));
    EXPECT_EQ(file.Position(), 3000);
    EXPECT_TRUE(file.EndOfFile());
}

TEST_F(OvRawFileTest, ReadAcrossTheEndReturnsTheBytesThatExist)
{
    const std::string path = makeFile("h.ovw", 1354);
    OvRawFile file(host);
    file.Init(OvRawFile::Read, path, false);
    std::vector<uint8_t> buffer(20, 0xEE);
    // Twenty bytes are requested but 1354 - 1344 = 10 exist. The call still succeeds, so a caller
    // must look at NoOfBytesRead to learn how much of the buffer is valid; the rest keeps its 0xEE
    // filler.
    EXPECT_TRUE(file.ReadFile(buffer, -1, 1344));
    EXPECT_EQ(file.NoOfBytesRead(), 10);
    EXPECT_EQ(buffer[0], 1344 % 251);
    EXPECT_EQ(buffer[9], 1353 % 251);
    EXPECT_EQ(buffer[10], 0xEE);
    EXPECT_EQ(file.Position(), 1354);
    EXPECT_TRUE(file.EndOfFile());
}

TEST_F(OvRawFileTest, ConsecutiveReadsSeekOnlyOnce)
{
    const std::string path = makeFile("s.ovw", 4000);
    OvRawFile file(host);
    file.Init(OvRawFile::Read, path, false);
    std::vector<uint8_t> first(100);
    std::vector<uint8_t> second(100);
    ASSERT_TRUE(file.ReadFile(first, -1, 3000));
    // The first read ended at 3000 + 100 = 3100, exactly where this one starts, so no further seek
    // is counted.
    ASSERT_TRUE(file.ReadFile(second, -1, 3100));
    EXPECT_EQ(file.seekCount(), 1);
    EXPECT_EQ(second[0], 3100 % 251);
    EXPECT_FALSE(file.EndOfFile());

    // Without a position the read goes on at 3200 and its 50 bytes end at 3250. Seeking to 3250 is
    // then no move and leaves the count at 1, whereas seeking to 0 raises it to 2.
    ASSERT_TRUE(file.ReadFile(second, 50)); // current position
    EXPECT_EQ(second[0], 3200 % 251);
    EXPECT_EQ(file.Position(), 3250);
    file.SeekFile(3250);
    EXPECT_EQ(file.seekCount(), 1);
    file.SeekFile(0);
    EXPECT_EQ(file.seekCount(), 2);
}

TEST_F(OvRawFileTest, WriteThenReadBackAndExtendPastTheEnd)
{
    const std::string path = pathOf("w.ovw");
    OvRawFile file(host);
    file.Init(OvRawFile::ReadWrite, path, false);
    std::vector<int16_t> samples(6);
    std::iota(samples.begin(), samples.end(), -3);
    // The new file is empty, so writing 12 bytes at 3000 leaves a gap before them and gives a
    // length of 3012.
    ASSERT_TRUE(file.WriteFile(samples, -1, 3000));
    EXPECT_EQ(file.NoOfBytesWritten(), 12);
    EXPECT_EQ(file.LengthOfFile(), 3012);
    EXPECT_TRUE(file.EndOfFile()); // the size at open does not follow writes
    ASSERT_TRUE(file.WriteFile(samples, 4)); // two samples more at the current position
    EXPECT_EQ(file.Position(), 3016);

    std::vector<int16_t> back(8, 99);
    // Reading from 2998 picks up one zero sample from the gap, then the six samples -3 to 2, then
    // the first of the two appended at 3012, which is -3 again.
    ASSERT_TRUE(file.ReadFile(back, -1, 2998));
    EXPECT_EQ(back, (std::vector<int16_t> {0, -3, -2, -1, 0, 1, 2, -3}));
    file.CloseFile();
    EXPECT_EQ(file.LengthOfFile(), 3016); // of the named file, now closed
}

TEST_F(OvRawFileTest, WriteModeReplacesTheFile)
{
    const std::string path = makeFile("r.ovw", 500);
    OvRawFile file(host);
    file.Init(OvRawFile::Write, path, false);
    const std::vector<uint8_t> header {1, 2, 3, 4};
    // Four bytes go into a file that held 500. A final size of 4 proves that no old content
    // survives behind them.
    ASSERT_TRUE(file.WriteFile(header));
    file.CloseFile();
    EXPECT_EQ(fs::file_size(path), 4u);
}

TEST_F(OvRawFileTest, OffsetsBeyondFourGigabytes)
{
    const std::string path = pathOf("big.ovw");
    // The sum does not fit in 32 bits, where it would shrink to 1000. Widening to int64_t has to
    // come before the shift, since shifting a 32-bit int by 32 is undefined.
    const int64_t far = (int64_t {1} << 32) + 1000;
    OvRawFile file(host);
    file.Init(OvRawFile::ReadWrite, path, false);
    const std::vector<int16_t> samples {1234, -4321};
    if (!file.WriteFile(samples, -1, far))
        GTEST_SKIP() << "the temporary folder cannot hold a sparse file this large";
    EXPECT_EQ(file.LengthOfFile(), far + 4);
    std::vector<int16_t> back(2);
    file.CloseFile();
    // The same object can be set up again with another mode after closing, and the read then opens
    // the file afresh.
    file.Init(OvRawFile::Read, path, false);
    ASSERT_TRUE(file.ReadFile(back, -1, far));
    EXPECT_EQ(back, samples);
    EXPECT_EQ(file.Position(), far + 4);
}

TEST_F(OvRawFileTest, ByteCountOrPositionOutsideTheBufferIsRefused)
{
    const std::string path = makeFile("b.ovw", 100);
    OvRawFile file(host);
    file.Init(OvRawFile::ReadWrite, path, false);
    // Four samples are 8 bytes, so 9 is one too many. Of the negative counts, -1 means the whole
    // buffer, but -2 is refused.
    std::vector<int16_t> buffer(4, 5);
    EXPECT_FALSE(file.ReadFile(buffer, 9));
    EXPECT_FALSE(file.WriteFile(buffer, -2));
    // The count of 8 is legal here, so the report concerns the position alone.
    EXPECT_FALSE(file.ReadFile(buffer, 8, -5));
    file.SeekFile(-5);
    EXPECT_EQ(host.messages,
              (std::vector<std::string> {
                  "OvRawFile: Illegal number of bytes for a buffer of 8 bytes: 9",
                  "OvRawFile: Illegal number of bytes for a buffer of 8 bytes: -2",
                  "OvRawFile: Illegal file position: -5",
                  "OvRawFile: Illegal file position: -5",
              }));
    EXPECT_EQ(buffer, std::vector<int16_t>(4, 5));
    EXPECT_EQ(fs::file_size(path), 100u);
    EXPECT_EQ(file.Position(), 0);
}

TEST_F(OvRawFileTest, WriteToAFullDeviceIsAFailure)
{
    // On Linux this device can be opened, but writes to it fail as if the disk were full. Systems
    // without it skip the test.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    OvRawFile file(host);
    file.Init(OvRawFile::ReadWrite, "/dev/full", false);
    const std::vector<int16_t> samples(512, 1);
    EXPECT_FALSE(file.WriteFile(samples));
    EXPECT_EQ(file.NoOfBytesWritten(), 0);
    EXPECT_EQ(file.Position(), 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(OvRawFileTest, ShortWriteIsNotReportedAsSuccess)
{
    // A file-size limit makes the system accept only part of a write, then refuse the rest.
    const std::string path = pathOf("limit.ovw");
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The soft limit may not exceed the hard limit, so a hard limit under 1000 bytes would make
    // the setting below fail.
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 1000)
        GTEST_SKIP() << "file-size limit already below the test's";
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Lowering just the soft limit lets the process raise it again afterwards without special
    // rights.
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    OvRawFile file(host);
    file.Init(OvRawFile::Write, path, false);
    // These samples take 2048 bytes, of which the first 1000 fit under the limit. The count and
    // the position must show that part even though the call as a whole fails.
    const std::vector<int16_t> samples(1024, 3);
    const bool ok = file.WriteFile(samples);

    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler are restored before the checks, so that the test program's own output is
    // not held to 1000 bytes. The result waits in ok until then.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(file.NoOfBytesWritten(), 1000);
    EXPECT_EQ(file.Position(), 1000);
}

// The open flags of the descriptor the object holds on `path`, read from /proc.
int openFlagsOf(const std::string &path)
{
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        // With an error code, an entry that cannot be read yields an empty path instead of an
        // exception, and the scan moves on.
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) != fs::path(path))
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        while (info >> key) {
            if (key == "flags:") {
                std::string octal;
                info >> octal;
                // The kernel prints the flags in octal, hence base 8.
                return std::stoi(octal, nullptr, 8);
            }
        }
    }
    // No descriptor refers to the path. The caller checks for -1 first, because its set bits would
    // look like O_DSYNC.
    return -1;
}

TEST_F(OvRawFileTest, WriteThroughAppliesToWritableModesOnly)
{
    struct Case
    {
        int32_t mode;
        bool writeThrough;
        bool synchronous;
    };
    // The first row requests write-through in read mode, where it must have no effect on the open
    // flags.
    const Case cases[] = {{1, true, false}, {2, true, true}, {3, true, true}, {3, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " write-through " << c.writeThrough);
        const std::string path = makeFile("d.ovw", 10);
        OvRawFile file(host);
        file.Init(c.mode, path, c.writeThrough);
        ASSERT_TRUE(file.OpenFile());
        // Links under /proc show resolved paths, so a temporary folder reached through a symbolic
        // link would not match without canonical.
        const int flags = openFlagsOf(fs::canonical(path).string());
        ASSERT_NE(flags, -1);
        EXPECT_EQ((flags & O_DSYNC) != 0, c.synchronous);
    }
}

TEST_F(OvRawFileTest, IsOpenComparesNamesIgnoringCaseAndSpaces)
{
    const std::string path = makeFile("Take1.ovw", 10);
    OvRawFile file(host);
    file.Init(OvRawFile::Read, path, false);
    // Init has stored the name but not opened the file, so nothing counts as open yet.
    EXPECT_FALSE(file.IsOpen(""));
    ASSERT_TRUE(file.OpenFile());
    EXPECT_TRUE(file.IsOpen(""));
    EXPECT_TRUE(file.IsOpen(path));
    EXPECT_TRUE(file.IsOpen("  " + path + " "));
    // Upper-casing the whole path, folders included, shows that the comparison works on names, not
    // on what the file system would find.
    std::string upper = path;
    for (char &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(file.IsOpen(upper));
    EXPECT_FALSE(file.IsOpen(pathOf("Take2.ovw")));

    file.Init(OvRawFile::Read, pathOf("Take2.ovw"), false); // closes the open file first
    EXPECT_FALSE(file.IsOpen(""));
}

} // namespace
