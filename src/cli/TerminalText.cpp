/*
 * Walks the text from the front, one character or one byte at a time, and copies or escapes what
 * it finds. sequenceLength decides how many bytes a non-ASCII character takes, with 0 sending its
 * first byte to be escaped alone.
 */
#include "cli/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace {

void appendEscape(std::string &out, const char *format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// The length of the well-formed UTF-8 sequence at the start of text, 0 for a malformed one.
size_t sequenceLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    const uint8_t lead = byte(0);
    const size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
        : lead >= 0xE0                                 ? 3
        : lead >= 0xC2 && lead <= 0xDF                 ? 2
                                                       : 0;
    // A sequence cut off by the end of the text counts as malformed, and this test keeps the reads
    // below in bounds.
    if (length == 0 || text.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0)
        || (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90)) {
        return 0;
    }
    return length;
}

} // namespace

std::string terminalSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const uint8_t lead = uint8_t(text.front());
        size_t length = 1;
        if (lead == '\\') {
            out += "\\\\";
        } else if (lead < 0x20 || lead == 0x7F) {
            appendEscape(out, "\\x%02x", lead);
        } else if (lead < 0x80) {
            out += char(lead);
        } else if ((length = sequenceLength(text)) == 0) {
            // Only the bad byte is consumed, so the next ones are judged afresh: E2 41 42 becomes
            // \xe2 and then AB.
            length = 1;
            appendEscape(out, "\\x%02x", lead);
        } else if (lead == 0xC2 && uint8_t(text[1]) < 0xA0) {
            appendEscape(out, "\\u%04x", uint8_t(text[1]));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}
