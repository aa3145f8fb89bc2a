#pragma once

#include "wave/CompletionSignal.h"
#include "wave/SpscRing.h"
#include "wave/virtual/WavFile.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

// Copies what the virtual card's output plays into a WAV file (TAMRIX_VIRTUAL_OUTPUT).
//
// Threaded: the card's clock thread only copies into a ring, and a writer thread of its own
// takes the file's time, so a slow disk can never hold up the clock; when the ring is full
// the excess is left out and reported when the file is closed. Direct: the caller writes the
// file itself, for a card whose clock is driven by hand and has no pace to keep.
class OutputRecorder
{
public:
    enum class Mode { Threaded, Direct };

    // Nothing (and a message on stderr) when the file cannot be created.
    static std::unique_ptr<OutputRecorder> create(const std::string &path, uint16_t channels,
                                                  uint32_t rate, double speed, Mode mode);
    ~OutputRecorder();
    OutputRecorder(const OutputRecorder &) = delete;
    OutputRecorder &operator=(const OutputRecorder &) = delete;

    // The clock's thread: the bytes the output just played.
    void push(const void *data, size_t bytes) noexcept;

private:
    OutputRecorder(std::string path, WavWriter writer, size_t ringBytes, Mode mode);
    void drainLoop();
    void drain();

    const std::string path_;
    WavWriter writer_;
    const Mode mode_;
    SpscRing<unsigned char> ring_;
    CompletionSignal dataReady_;
    std::atomic<bool> stopping_ {false};
    std::atomic<uint64_t> dropped_ {0};
    std::thread thread_;
};
