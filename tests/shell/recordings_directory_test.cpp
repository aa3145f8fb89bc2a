/*
 * Checks which folder prepareProgramDirectories picks for the program and its recordings: the
 * executable's if it can be written, otherwise the user data folder, and the executable's again if
 * both fail. The tests work on real folders under a temporary root.
 */
#include "settings/RecordingsDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecordingsDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString path(const char *relative) const
    {
        return root.filePath(QString::fromLatin1(relative));
    }

    // A path no directory can be made under, even for root: its parent is a regular file.
    QString unwritable()
    {
        QFile file(path("file"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path("file/bin");
    }

    QTemporaryDir root;
};

TEST_F(RecordingsDirectoryTest, UsesTheExecutablesFolderWhenItCanBeWritten)
{
    const QString bin = path("bin");
    ASSERT_TRUE(ensureDirectory(bin));

    // The trailing slash must be gone from program, while recordings must end in one.
    const ProgramDirectories first = prepareProgramDirectories(bin + "/", path("data"));
    EXPECT_EQ(first.program, bin);
    EXPECT_EQ(first.recordings, bin + "/recordings/");
    EXPECT_TRUE(QFileInfo(first.recordings).isDir());
    // The data folder must not be created when the first choice works.
    EXPECT_FALSE(QFileInfo::exists(path("data")));

    // The second start finds the folder already there.
    const ProgramDirectories second = prepareProgramDirectories(bin, path("data"));
    EXPECT_EQ(second.recordings, first.recordings);
}

TEST_F(RecordingsDirectoryTest, FallsBackOnTheUserDataFolderAndCreatesItsParents)
{
    const ProgramDirectories dirs = prepareProgramDirectories(unwritable(), path("share/Tamrix"));
    EXPECT_EQ(dirs.program, path("share/Tamrix"));
    EXPECT_EQ(dirs.recordings, path("share/Tamrix/recordings/"));
    EXPECT_TRUE(QFileInfo(dirs.recordings).isDir());
}

TEST_F(RecordingsDirectoryTest, KeepsTheExecutablesFolderWhenNeitherCanBeWritten)
{
    const QString bin = unwritable();
    // "file/data" cannot be made because unwritable() has just created "file" as a regular file,
    // so that call must come first.
    const ProgramDirectories dirs = prepareProgramDirectories(bin, path("file/data"));
    EXPECT_EQ(dirs.program, bin);
    EXPECT_EQ(dirs.recordings, bin + "/recordings/");
}

} // namespace
