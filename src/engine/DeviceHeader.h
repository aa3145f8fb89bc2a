#pragma once

#include "wave/WaveService.h"

#include <atomic>
#include <cstdint>

// Whether the device is done with a header: its flags hold every bit of `bits` (the done bit
// unless told otherwise), or only the prepared bit (never queued, or taken back), or nothing at
// all. Every wait for a header and every look at one that may have come back asks this.
inline bool isOutOfDeviceHands(uint32_t flags, uint32_t bits = WHDR_DONE)
{
    return flags == 0 || (flags & bits) == bits || flags == WHDR_PREPARED;
}

inline bool isBackFromDevice(const WAVEHDR &header)
{
    return isOutOfDeviceHands(header.dwFlags.load(std::memory_order_acquire));
}
