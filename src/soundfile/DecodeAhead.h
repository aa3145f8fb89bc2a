#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One block of a sound file as its decoder gave it: 16-bit or float samples, whichever the
// reader asked for.
struct DecodedBlock
{
    std::vector<int16_t> shorts;
    std::vector<float> floats;
    std::string error; // why decoding stopped here; empty when it did not fail
    bool last = false; // nothing comes after it
};

// Decodes a sound file's blocks on a thread of its own, at most `depth` blocks ahead of the one
// thread that takes them, so decoding overlaps what that thread does with them (rate conversion,
// dither, writing) and memory stays bounded whatever the length. The decode call fills one block
// and marks the last; it runs on the decoding thread alone, from construction until the last
// block or destruction.
class DecodeAhead
{
public:
    DecodeAhead(std::function<void(DecodedBlock &)> decode, size_t depth);
    // Stops the decoding after the block in hand.
    ~DecodeAhead();
    DecodeAhead(const DecodeAhead &) = delete;
    DecodeAhead &operator=(const DecodeAhead &) = delete;

    // The next block in order, once it is decoded; it stays the caller's until the next take.
    // Not after the last.
    DecodedBlock &take();

private:
    void decodeAll();

    std::function<void(DecodedBlock &)> decode_;
    std::vector<DecodedBlock> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t decoded_ = 0; // blocks decoded so far
    uint64_t taken_ = 0; // blocks handed back by the taker
    bool holding_ = false; // the taker has block taken_ in hand
    bool quit_ = false;
    std::thread thread_; // last: it starts once everything above stands
};
