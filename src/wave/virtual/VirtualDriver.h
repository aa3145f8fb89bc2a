#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

class InputQueue;
class InputSource;
class OutputQueue;
class OutputRecorder;

// The virtual card's hardware: one clock that moves both directions together. Each step of
// the clock plays a stretch of the output and then records the same stretch of the input, on
// one thread, so output frame t reaches the loopback input at frame t + latency exactly; the
// delay line between them needs no lock because only that thread touches it.
//
// Clock-paced, a thread of its own sleeps until the next period is due (time scaled by the
// speed) and then processes every frame that has come due. Hand-driven, nothing runs until
// advance() is called; tests use that to step the card deterministically.
class VirtualDriver
{
public:
    enum class Pacing { Clock, Manual };

    // What the driver serves; any pointer may be null. Owned by the caller, who keeps them
    // alive until stop() returns.
    struct Streams
    {
        uint32_t rate = 0;
        OutputQueue *output = nullptr;
        OutputRecorder *recorder = nullptr;
        InputQueue *input = nullptr;
        InputSource *source = nullptr; // null with an input: loopback
    };

    // The loopback input hears output frame t at t + latency + extra delay. The periods' stamps
    // stray by up to wanderFrames (VirtualConfig::wanderFrames).
    VirtualDriver(Pacing pacing, double speed, uint32_t latencyFrames,
                  uint32_t extraDelayFrames = 0, uint32_t wanderFrames = 0);
    ~VirtualDriver();
    VirtualDriver(const VirtualDriver &) = delete;
    VirtualDriver &operator=(const VirtualDriver &) = delete;

    // Engine thread. start() replaces the streams served (stopping first); after stop() no
    // queue, recorder or source is touched again.
    void start(const Streams &streams);
    void stop();

    // Engine thread, hand-driven card only: processes `frames` frames at once.
    void advance(size_t frames);

    Pacing pacing() const { return pacing_; }

    // Any thread: the card's clock now at `rate`, on the scale of the times its periods are
    // stamped with; a period's first frame is heard at its time, so the delay line's latency is
    // in these figures and the engine can tell what is heard.
    double timeNow(uint32_t rate) const noexcept;

    // Frames processed in one step at most; scratch buffers hold this many.
    static constexpr size_t MaxStep = 4096;

private:
    void run();
    void process(size_t frames) noexcept;
    void playOutput(size_t frames) noexcept;
    void recordHeard(size_t frames, bool mono) noexcept;
    void recordInput(size_t frames) noexcept;
    // Seconds by which the output's stamp strays now; the input's strays as far the other way.
    double wanderNow(double rate) const noexcept;

    const Pacing pacing_;
    const double speed_;
    const uint32_t latency_;
    const uint32_t heardAfter_; // by the loopback input: latency and extra delay
    const uint32_t wander_;
    Streams streams_;
    bool running_ = false;
    std::atomic<uint32_t> stopRequested_ {0};
    std::thread thread_;

    // Clock thread only (or the caller of advance()).
    std::vector<int16_t> line_; // loopback delay line, stereo frames
    std::vector<uint8_t> lineHoldsData_; // per frame of the line: it came from a header
    uint64_t clock_ = 0; // frames since the card was made
    // clock_ once a step is done, for the engine's thread.
    std::atomic<uint64_t> publishedClock_ {0};
    std::vector<unsigned char> streamBytes_;
    std::vector<unsigned char> heardBytes_;
    std::vector<int16_t> stereo_;
};
