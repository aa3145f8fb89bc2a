#pragma once

#include "wave/WaveService.h"

#include <cstdint>
#include <memory>
#include <vector>

// The structures a run builds at its start and drops at its end. Numbers that the runs count from
// 1 (buffers, blocks, headers) are looked up through the one-based accessors of the run;
// sample positions inside a block's data are zero-based indices here.

// A span of the recording travelling between file and device.
struct LogicalBuffer
{
    int32_t physicalBlock = 0; // 1-based number of the block holding its samples
    int64_t firstSample = 0; // index of its first sample in that block's data
    int64_t firstFrameOfBlock = 0;
    bool atEnd = false;
    bool filled = false; // holds data not yet consumed or written back
    bool queued = false; // already given to the device
    std::vector<int32_t> peaks; // one per track, track 1 first; empty when the run keeps none
    std::vector<uint8_t> clipped; // beside peaks: the track's sound clipped in this buffer
};

// The unit of file input and output: buffersPerBlock logical buffers, all tracks interleaved.
struct PhysicalBlock
{
    int64_t samplesPerBuffer = 0;
    int64_t fileOffset = 0;
    int64_t firstFrame = 0;
    bool loaded = false;
    std::vector<int16_t> data;
};

// A wave service header with the memory it points at. The header's address is handed to the
// device, so a WaveHeader never moves once created (see WaveHeaderSet).
struct WaveHeader
{
    WAVEHDR header;
    std::vector<char> memory; // owned buffer behind header.lpData
    bool busy = false; // taken by the run and not yet back from the device
};

// Gives the header `bytes` of zeroed memory and points it there; false (the header then holds
// none) when that cannot be had or lies outside what a buffer may take.
bool AllocateWaveBuffer(WaveHeader &header, int64_t bytes);
void FreeWaveBuffer(WaveHeader &header);

// A fixed set of wave headers, numbered 1..size(), at addresses that stay put until the set is
// recreated or dropped.
class WaveHeaderSet
{
public:
    void create(int32_t count)
    {
        headers_ = std::make_unique<WaveHeader[]>(static_cast<std::size_t>(count));
        count_ = count;
    }
    void clear()
    {
        headers_.reset();
        count_ = 0;
    }
    int32_t size() const { return count_; }
    WaveHeader &operator()(int32_t number)
    {
        return headers_[static_cast<std::size_t>(number - 1)];
    }

private:
    std::unique_ptr<WaveHeader[]> headers_;
    int32_t count_ = 0;
};
