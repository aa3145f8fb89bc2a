#pragma once

#include <cstdint>
#include <span>

// CRC-32 (the polynomial of zip and PNG). Pass the previous result to continue over more bytes.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t previous = 0);
