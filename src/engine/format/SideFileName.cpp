#include "engine/format/SideFileName.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr size_t NameLimit = 255;
constexpr size_t DigestLength = 16;

// FNV-1a: the same digest on every machine and build, so a journal is found again.
uint64_t digestOf(std::string_view text)
{
    uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}

// Cut to at most bytes without splitting a UTF-8 character, so the name stays readable.
std::string_view headOf(std::string_view name, size_t bytes)
{
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.substr(0, end);
}

} // namespace

std::string sideFileName(const std::string &recording, std::string_view prefix,
                         std::string_view suffix)
{
    const size_t slash = recording.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view folder = std::string_view(recording).substr(0, nameStart);
    const std::string_view name = std::string_view(recording).substr(nameStart);
    std::string side(folder);
    side += prefix;
    if (prefix.size() + name.size() + suffix.size() <= NameLimit) {
        side += name;
    } else {
        char digest[DigestLength + 2];
        std::snprintf(digest, sizeof digest, "~%016llx",
                      static_cast<unsigned long long>(digestOf(name)));
        side += headOf(name, NameLimit - prefix.size() - suffix.size() - DigestLength - 1);
        side += digest;
    }
    side += suffix;
    return side;
}
