// The writer's file access: silence past what was written becomes a hole that reads back as the
// same zeros, and the file gets its whole length even when it ends in one.

#include "SoundFileSupport.h"
#include "soundfile/CheckedFileIo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(CheckedFileIo, SilenceReadsBackAsWrittenWhereverItLies)
{
    TempDir dir;
    const std::string path = dir.file("f");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const std::string zeros(10000, '\0');
    {
        CheckedFileIo io(fd);
        EXPECT_EQ(io.write("head", 4), 4);
        EXPECT_EQ(io.write(zeros.data(), 10000), 10000); // past the end: a hole
        EXPECT_EQ(io.write("mid", 3), 3);
        EXPECT_EQ(io.write(zeros.data(), 5000), 5000); // the file ends in a hole
        EXPECT_EQ(io.length(), 15007);
        EXPECT_EQ(io.seek(1, SEEK_SET), 1);
        EXPECT_EQ(io.write(zeros.data(), 2), 2); // over written bytes: written
        EXPECT_EQ(io.tell(), 3);

        std::string back(20000, 'x');
        EXPECT_EQ(io.seek(0, SEEK_SET), 0);
        EXPECT_EQ(io.read(back.data(), 20000), 15007);
        back.resize(15007);
        const std::string expected
            = std::string("h\0\0d", 4) + zeros + "mid" + zeros.substr(0, 5000);
        EXPECT_TRUE(back == expected);

        EXPECT_TRUE(io.finish());
        EXPECT_FALSE(io.failed());
        EXPECT_TRUE(contents(path) == expected);
    }
    ::close(fd);
}

} // namespace
