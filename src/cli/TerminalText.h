#pragma once

#include <string>
#include <string_view>

// Text from a file or the command line made safe to write to a terminal. A title, an author or a
// file name may hold any byte, and a terminal takes control characters as commands (ESC starts
// an escape sequence, CR and LF start forged lines, BEL rings). Those are written as escapes:
// C0 controls, DEL and malformed UTF-8 bytes as \xNN, C1 controls as \u0080 to \u009f, and a
// backslash as \\, so that an escape seen can always be told from the same text in the file.
std::string terminalSafe(std::string_view text);
