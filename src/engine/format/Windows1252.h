#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Titles and authors are stored in recording files as Windows-1252 bytes; the engine keeps them
// as UTF-8. A character that has no Windows-1252 byte is stored as '?', as is every byte of
// malformed UTF-8.
std::string utf8ToWindows1252(std::string_view utf8);
std::string windows1252ToUtf8(std::span<const uint8_t> bytes);
