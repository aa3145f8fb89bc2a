#pragma once

#include <cstdint>
#include <span>

// CRC-32 (the polynomial of zip and PNG). Pass the previous result to continue over more bytes.
// Where the processor multiplies without carries (PCLMULQDQ), long runs are folded 64 bytes at a
// time; elsewhere eight bytes go at a time through tables. Both give the same value.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t previous = 0);

// The table way alone, for the tests that hold the two ways to each other.
uint32_t crc32Sliced(std::span<const uint8_t> bytes, uint32_t previous = 0);
