#pragma once

#include "wave/StallWatch.h"
#include "wave/StreamCore.h"
#include "wave/WaveBackend.h"
#include "wave/pipewire/PipeWireConnection.h"

#include <pipewire/pipewire.h>

#include <atomic>
#include <cstdint>
#include <string>

// Where a stream is linked: a node by name, or the server's choice when empty. An input from a
// sink records what the sink plays (its monitor).
struct PipeWireTarget
{
    std::string node;
    bool monitor = false;
};

// One pw_stream serving one output or input queue. The graph calls process() on its realtime
// thread once per cycle; it hands the cycle's buffer to OutputQueue::render() or
// InputQueue::capture() with the times pw_stream_get_time_n() gives (the cycle's start, the
// delay to the device at the graph's rate, what waits in the stream and its converter), and does
// nothing else: no lock, no allocation. The stream runs from open to close, as the core expects.
//
// A stream the server ends (an error, a link gone without reconnecting, the server itself gone)
// hands its queue to the core's lost-device path from the loop's thread. The queue and the
// connection must outlive the stream.
class PipeWireStream : public WaveDriver
{
public:
    PipeWireStream(PipeWireConnection &connection, OutputQueue &queue);
    PipeWireStream(PipeWireConnection &connection, InputQueue &queue);
    // Disconnects the stream; no process() runs once this returns.
    ~PipeWireStream() override;
    PipeWireStream(const PipeWireStream &) = delete;
    PipeWireStream &operator=(const PipeWireStream &) = delete;

    // Creates the stream, links it to `target` and waits until it runs; a wave service result
    // code. `periodFrames` is the cycle the stream asks the graph for.
    MMRESULT open(const PipeWireTarget &target, uint32_t periodFrames);

    // Engine thread: a server that hung up without this stream hearing of it, or that no longer
    // runs the graph (stopped, wedged), is a lost device.
    void checkAlive() override;

private:
    static void onProcess(void *self);
    static void onStateChanged(void *self, pw_stream_state old, pw_stream_state state,
                               const char *error);
    static void onCoreError(void *self, uint32_t id, int seq, int res, const char *message);
    void render() noexcept;
    void capture() noexcept;
    // Gives the queue's clock the times of the cycle about to be handed over; returns the
    // seconds between the cycle and the device (0 when the stream did not say). An output's
    // buffer, filled now, is taken by the graph a cycle of `cycleAhead` frames later.
    double stamp(uint32_t cycleAhead) noexcept;
    void lose();
    void close();

    PipeWireConnection &connection_;
    HeaderQueue &queue_;
    OutputQueue *output_ = nullptr;
    InputQueue *input_ = nullptr;
    pw_stream *stream_ = nullptr;
    spa_hook streamListener_ {};
    spa_hook coreListener_ {};
    bool coreListening_ = false;
    // The loop's thread writes these; the engine's reads them while waiting in open().
    std::atomic<int> state_ {PW_STREAM_STATE_UNCONNECTED};
    std::atomic<bool> opened_ {false};
    std::atomic<bool> closing_ {false};
    StallWatch stalls_;
    double rate_ = 0; // the stream's frames per second
    uint32_t bytesPerFrame_ = 0;
};
