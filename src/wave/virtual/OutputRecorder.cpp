/*
 * Carries played bytes into a WAV file. In threaded mode push copies them into the ring and
 * signals, and drainLoop wakes to append them through drain; in direct mode push appends at once
 * and the ring stays empty. The destructor joins the thread, drains the rest and then finishes the
 * file, so pushing must have ended before it runs.
 */
#include "wave/virtual/OutputRecorder.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace {

// Two seconds of played sound, at the card's speed, with sane bounds.
size_t ringSize(uint16_t channels, uint32_t rate, double speed)
{
    // Seconds, channels, bytes per sample, rate and speed: stereo at 44100 Hz and speed 1 gives
    // 352800 bytes, while mono gives 176400 and is raised to 262144.
    const double bytes = 2.0 * channels * 2 * rate * speed;
    return static_cast<size_t>(std::clamp(bytes, 256.0 * 1024, 64.0 * 1024 * 1024));
}

} // namespace

std::unique_ptr<OutputRecorder> OutputRecorder::create(const std::string &path, uint16_t channels,
                                                       uint32_t rate, double speed, Mode mode)
{
    std::string error;
    auto writer = WavWriter::create(path, channels, rate, 16, error);
    if (!writer) {
        std::cerr << "Tamrix: TAMRIX_VIRTUAL_OUTPUT: " << error
                  << "; the virtual card plays without writing a file.\n";
        return nullptr;
    }
    const size_t ring = mode == Mode::Threaded ? ringSize(channels, rate, speed) : 2;
    return std::unique_ptr<OutputRecorder>(
        new OutputRecorder(path, std::move(*writer), ring, mode));
}

OutputRecorder::OutputRecorder(std::string path, WavWriter writer, size_t ringBytes, Mode mode)
    : path_(std::move(path))
    , writer_(std::move(writer))
    , mode_(mode)
    , ring_(ringBytes)
{
    if (mode_ == Mode::Threaded)
        thread_ = std::thread([this] { drainLoop(); });
}

OutputRecorder::~OutputRecorder()
{
    if (thread_.joinable()) {
        // Set before the signal, so the woken thread sees it and leaves its loop.
        stopping_ = true;
        dataReady_.notify();
        thread_.join();
    }
    // The ring has a single reader, so this must follow the join; it picks up what arrived after
    // the thread's last drain.
    drain();
    const bool written = writer_.finish();
    if (!written)
        std::cerr << "Tamrix: TAMRIX_VIRTUAL_OUTPUT: writing " << path_
                  << " failed; the file is incomplete.\n";
    if (dropped_ > 0)
        std::cerr << "Tamrix: TAMRIX_VIRTUAL_OUTPUT: the disk could not keep up; " << dropped_
                  << " bytes of sound are missing from " << path_ << ".\n";
}

void OutputRecorder::push(const void *data, size_t bytes) noexcept
{
    if (mode_ == Mode::Direct) {
        writer_.append(data, bytes);
        return;
    }
    // A full ring takes only part: 600 of 1000 bytes stored adds 400 to the count.
    const size_t stored = ring_.write(static_cast<const unsigned char *>(data), bytes);
    if (stored < bytes)
        dropped_.fetch_add(bytes - stored, std::memory_order_relaxed);
    dataReady_.notify();
}

void OutputRecorder::drainLoop()
{
    while (!stopping_) {
        dataReady_.wait(std::chrono::milliseconds(100));
        drain();
    }
}

void OutputRecorder::drain()
{
    unsigned char chunk[16384];
    size_t n = 0;
    while ((n = ring_.read(chunk, sizeof chunk)) > 0)
        writer_.append(chunk, n);
}
