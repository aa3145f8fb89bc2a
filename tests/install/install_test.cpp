// The installed layout as a desktop sees it: programs on the path, the entry and metainfo accepted
// by their validators, and a recording recognised by its content even without its extension.

#include "engine/format/WaveFileHeader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The exit code stays at -1 for a program that did not finish or crashed, so comparing it with 0
// covers those cases too.
struct Outcome
{
    int exitCode = -1;
    QString output;
};

// Runs a program to its end, with its error stream merged into the output so that a failed
// expectation can print all it said.
Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False both when the program could not be started and when two minutes have passed; the error
    // string tells which.
    if (!process.waitForFinished(120000)) {
        return {-1, QStringLiteral("did not finish: ") + process.errorString()};
    }
    // After a crash the exit code means nothing, so it is replaced by -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// Installs the build once into a temporary prefix that the tests of the suite share, since an
// install per test would be slow. A test must therefore leave the tree fit for the others.
class InstallTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_prefix = std::make_unique<QTemporaryDir>();
        const Outcome outcome = run(QStringLiteral(CMAKE_COMMAND_PATH),
                                    {QStringLiteral("--install"), QStringLiteral(TAMRIX_BUILD_DIR),
                                     QStringLiteral("--prefix"), s_prefix->path()});
        // Kept rather than asserted on, so that SetUp can fail each test with the installer's own
        // output.
        s_installOutput = outcome.output;
        s_installed = outcome.exitCode == 0;
    }
    // Deletes the installed tree together with its QTemporaryDir, without waiting for static
    // destruction.
    static void TearDownTestSuite() { s_prefix.reset(); }

    void SetUp() override { ASSERT_TRUE(s_installed) << s_installOutput.toStdString(); }

    static QString installed(const QString &relative) { return s_prefix->filePath(relative); }

    static inline std::unique_ptr<QTemporaryDir> s_prefix;
    static inline QString s_installOutput;
    static inline bool s_installed = false;
};

TEST_F(InstallTest, LaysOutProgramsAndDesktopFiles)
{
    const struct
    {
        const char *path;
        bool executable;
    } files[] = {
        {"bin/tamrix", true},
        {"bin/tamrix-cli", true},
        {"share/applications/tamrix.desktop", false},
        {"share/icons/hicolor/scalable/apps/tamrix.svg", false},
        {"share/metainfo/org.tamrix.Tamrix.metainfo.xml", false},
        {"share/mime/packages/tamrix-recording.xml", false},
        {"share/man/man1/tamrix-cli.1", false},
    };
    for (const auto &file : files) {
        const QFileInfo info(installed(QString::fromLatin1(file.path)));
        EXPECT_TRUE(info.isFile() && info.size() > 0) << file.path;
        // Compared both ways: a data file with the execute bit set fails just as a program without
        // it does.
        EXPECT_EQ(info.isExecutable(), file.executable) << file.path;
    }
}

TEST_F(InstallTest, DesktopEntryAndMetainfoPassTheirValidators)
{
    const Outcome entry = run(QStringLiteral(DESKTOP_FILE_VALIDATE),
                              {installed(QStringLiteral("share/applications/tamrix.desktop"))});
    EXPECT_EQ(entry.exitCode, 0) << entry.output.toStdString();
    // Anything printed fails the test even when the exit code is 0, so a mere warning is caught.
    EXPECT_TRUE(entry.output.trimmed().isEmpty()) << entry.output.toStdString();

    const Outcome metainfo
        = run(QStringLiteral(APPSTREAMCLI),
              {QStringLiteral("validate"), QStringLiteral("--no-net"),
               installed(QStringLiteral("share/metainfo/org.tamrix.Tamrix.metainfo.xml"))});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();
    // The release carries the version the build was made from, not the template's placeholder.
    QFile file(installed(QStringLiteral("share/metainfo/org.tamrix.Tamrix.metainfo.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One @ anywhere in the file fails this, so a mail address added to the metainfo would do so
    // too.
    EXPECT_FALSE(file.readAll().contains('@'));
}

// A file manager that meets a recording under any name knows it by its first bytes.
TEST_F(InstallTest, MimeTypeKnowsARecordingByItsSignature)
{
    // Point Qt at the installed tree instead of the mime data of the system and the user. This has
    // to come before the first mime lookup below, and it stays in force for the rest of the
    // process.
    qputenv("XDG_DATA_DIRS", installed(QStringLiteral("share")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", installed(QStringLiteral("share")).toLocal8Bit());
    const QString mimeDir = installed(QStringLiteral("share/mime"));
    const Outcome update = run(QStringLiteral(UPDATE_MIME_DATABASE), {mimeDir});
    ASSERT_EQ(update.exitCode, 0) << update.output.toStdString();
    ASSERT_TRUE(update.output.trimmed().isEmpty()) << update.output.toStdString();

    const auto signature = deriveSignature();
    QByteArray recording(reinterpret_cast<const char *>(signature.data()),
                         static_cast<qsizetype>(signature.size()));
    // Zeros fill the file up to 3000 bytes, so nothing but the signature can identify it.
    recording.append(QByteArray(3000 - recording.size(), '\0'));
    QByteArray lookalike = recording;
    // XOR with 1 flips the lowest bit, so the byte differs whatever its value was. One wrong bit
    // must be enough to lose the match.
    lookalike[19] = static_cast<char>(lookalike[19] ^ 1);

    const QTemporaryDir files;
    const struct
    {
        const char *name;
        const QByteArray &bytes;
        bool isRecording;
    } cases[] = {
        {"take-without-extension", recording, true},
        {"almost-a-recording", lookalike, false},
    };
    const QMimeDatabase mime;
    for (const auto &c : cases) {
        QFile file(files.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the bytes to disk before Qt opens the file again by its name.
        file.close();
        // MatchContent leaves the name out of the decision, so the result rests on the bytes
        // alone.
        const QString type
            = mime.mimeTypeForFile(file.fileName(), QMimeDatabase::MatchContent).name();
        EXPECT_EQ(type == QStringLiteral("application/x-tamrix-recording"), c.isRecording)
            << c.name << ": " << type.toStdString();
    }
    // The reverse case: MatchExtension looks at the name alone, so song.ovw need not exist.
    EXPECT_EQ(
        mime.mimeTypeForFile(QStringLiteral("song.ovw"), QMimeDatabase::MatchExtension).name(),
        QStringLiteral("application/x-tamrix-recording"));
}

} // namespace
