/*
 * Gives a wave header its zeroed memory and takes it back, keeping the header's pointer and length
 * in step with the vector that owns the bytes.
 */
#include "engine/runs/RunStructures.h"

#include "engine/BufferGeometry.h"

#include <new>

bool AllocateWaveBuffer(WaveHeader &header, int64_t bytes)
{
    if (bytes < 0 || bytes > MaxBufferMemoryBytes) {
        return false;
    }
    try {
        header.memory.assign(static_cast<size_t>(bytes), 0);
    } catch (const std::bad_alloc &) {
        FreeWaveBuffer(header);
        return false;
    }
    header.header.lpData = header.memory.data();
    header.header.dwBufferLength = static_cast<uint32_t>(bytes);
    header.header.dwBytesRecorded.store(0);
    header.header.dwFlags.store(0);
    return true;
}

void FreeWaveBuffer(WaveHeader &header)
{
    // Swapping with an empty temporary lets the capacity go as well, which clear() would keep.
    std::vector<char>().swap(header.memory);
    header.header.lpData = nullptr;
    header.header.dwBufferLength = 0;
}
