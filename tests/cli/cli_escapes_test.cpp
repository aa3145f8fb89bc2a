// Hostile texts reach the terminal only as escapes: titles, authors and file names may hold
// bytes a terminal obeys (ESC sequences, BEL, CR, LF, NUL, C1 controls).

#include "CliTestSupport.h"

#include <algorithm>

namespace clitest {
namespace {

// A byte a terminal would act on: a C0 control other than the line ends `info` writes itself,
// DEL, or the UTF-8 form of a C1 control.
bool holdsTerminalControls(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = uint8_t(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) < 0xA0) {
            return true;
        }
    }
    return false;
}

// Over the start of a text field, padded with blanks as the file format pads it.
void writeText(const std::string &file, size_t offset, std::string bytes)
{
    bytes.resize(64, ' ');
    std::vector<uint8_t> header = readBytes(file);
    std::copy(bytes.begin(), bytes.end(), header.begin() + std::ptrdiff_t(offset));
    writeBytes(file, header);
}

TEST_F(CliTest, InfoShowsControlCharactersAsEscapes)
{
    constexpr size_t TitleOffset = 72;
    constexpr size_t AuthorOffset = 328;
    const struct
    {
        const char *what;
        std::string bytes; // as stored in the file, Windows-1252
        std::string shown;
    } cases[] = {
        {"a window title sequence", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a screen clear", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"a forged line", "ok\rTitle: forged\nAuthor: x", "ok\\x0dTitle: forged\\x0aAuthor: x"},
        {"a NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"a C1 control (CSI-like 0x9d)", "x\x9dy", "x\\u009dy"},
        {"a backslash, so escapes stay unambiguous", "C:\\x1b", "C:\\\\x1b"},
        {"printable Windows-1252 stays as it is",
         "\xdc"
         "ber \x80",
         "Über €"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = makeRecording("song.ovw", 2, 44100);
        writeText(file, TitleOffset, c.bytes);
        writeText(file, AuthorOffset, c.bytes);
        const std::string info = ok({"info", file});
        EXPECT_FALSE(holdsTerminalControls(info)) << info;
        EXPECT_EQ(field(info, "Title"), c.shown);
        EXPECT_EQ(field(info, "Author"), c.shown);
        std::filesystem::remove(file);
    }
}

TEST_F(CliTest, FileNamesAreEscapedInInfoAndInMessages)
{
    const std::string name = "take\x1b[2J\n\x07.ovw";
    const std::string shown = "take\\x1b[2J\\x0a\\x07.ovw";
    const std::string file = makeRecording(name, 2, 44100);
    const std::string info = ok({"info", file});
    EXPECT_FALSE(holdsTerminalControls(info)) << info;
    EXPECT_EQ(field(info, "File"), cli.path(shown));

    const std::string exported = ok({"export", file, cli.dir().string(), "--track", "1"});
    EXPECT_FALSE(holdsTerminalControls(exported)) << exported;
    EXPECT_EQ(exported, cli.path("take\\x1b[2J\\x0a\\x07-track1.wav") + "\nExport Completed\n");

    const Result missing = cli.run({"info", cli.path("gone\x1b[31m.ovw")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_FALSE(holdsTerminalControls(missing.err)) << missing.err;
    EXPECT_NE(missing.err.find("gone\\x1b[31m.ovw"), std::string::npos) << missing.err;
}

} // namespace
} // namespace clitest
