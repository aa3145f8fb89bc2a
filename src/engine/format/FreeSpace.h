#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Bytes an ordinary user may still write on the file system of the folder holding `file`;
// nothing when that cannot be told (the folder is gone, the file system does not say).
std::optional<int64_t> freeBytesBeside(const std::string &file);
