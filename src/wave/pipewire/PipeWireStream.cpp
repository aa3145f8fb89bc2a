#include "wave/pipewire/PipeWireStream.h"

#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <errno.h>
#include <string>

namespace {

// How long a new stream may take to be linked and run; a server that links nothing (no session
// manager, a target that went away) is refused after it.
constexpr auto StartLimit = std::chrono::seconds(3);

spa_audio_format sampleFormat(const WAVEFORMATEX &format)
{
    return format.wBitsPerSample == 8 ? SPA_AUDIO_FORMAT_U8 : SPA_AUDIO_FORMAT_S16_LE;
}

// The one format the stream offers: the queue's own, converted by the server to the graph's.
const spa_pod *formatParameter(spa_pod_builder &builder, const WAVEFORMATEX &format)
{
    spa_audio_info_raw info {};
    info.format = sampleFormat(format);
    info.rate = format.nSamplesPerSec;
    info.channels = format.nChannels;
    if (format.nChannels == 1) {
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
    } else {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
    }
    return spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info);
}

pw_properties *streamProperties(bool output, const PipeWireTarget &target, uint32_t periodFrames,
                                uint32_t rate)
{
    pw_properties *props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, output ? "Playback" : "Capture",
        PW_KEY_MEDIA_ROLE, "Production", PW_KEY_NODE_NAME, output ? "tamrix-play" : "tamrix-record",
        // A stream whose device went away ends, as the engine expects of a lost device, instead
        // of being moved to another one under a take.
        PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
    // The program's own name, by which a person (and pactl) tells its streams from others'.
    pw_properties_set(props, PW_KEY_APP_NAME, program_invocation_short_name);
    pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%u/%u", periodFrames, rate);
    // Asks the graph for the stream's own rate, which it takes when it is free to.
    pw_properties_setf(props, PW_KEY_NODE_RATE, "1/%u", rate);
    if (!target.node.empty())
        pw_properties_set(props, PW_KEY_TARGET_OBJECT, target.node.c_str());
    if (target.monitor)
        pw_properties_set(props, PW_KEY_STREAM_CAPTURE_SINK, "true");
    return props;
}

double seconds(int64_t nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1e9;
}

} // namespace

PipeWireStream::PipeWireStream(PipeWireConnection &connection, OutputQueue &queue)
    : connection_(connection)
    , queue_(queue)
    , output_(&queue)
{
}

PipeWireStream::PipeWireStream(PipeWireConnection &connection, InputQueue &queue)
    : connection_(connection)
    , queue_(queue)
    , input_(&queue)
{
}

PipeWireStream::~PipeWireStream()
{
    close();
}

MMRESULT PipeWireStream::open(const PipeWireTarget &target, uint32_t periodFrames)
{
    const WAVEFORMATEX &format = queue_.format();
    rate_ = format.nSamplesPerSec;
    bytesPerFrame_ = static_cast<uint32_t>(queue_.bytesPerFrame());
    const bool output = output_ != nullptr;
    PipeWireConnection::Lock lock(connection_);
    if (connection_.lost())
        return MMSYSERR_NODRIVER;
    stream_ = pw_stream_new(connection_.core(), output ? "Tamrix playback" : "Tamrix recording",
                            streamProperties(output, target, periodFrames, format.nSamplesPerSec));
    if (stream_ == nullptr)
        return MMSYSERR_NOMEM;
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e {};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = onProcess;
        e.state_changed = onStateChanged;
        return e;
    }();
    pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);
    static const pw_core_events coreEvents = [] {
        pw_core_events e {};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = onCoreError;
        return e;
    }();
    pw_core_add_listener(connection_.core(), &coreListener_, &coreEvents, this);
    coreListening_ = true;

    uint8_t buffer[1024];
    spa_pod_builder builder {};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    const spa_pod *params[] = {formatParameter(builder, format)};
    const auto flags = static_cast<pw_stream_flags>(
        PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    if (pw_stream_connect(stream_, output ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_ID_ANY,
                          flags, params, 1)
        < 0)
        return MMSYSERR_NODRIVER;

    // The loop's thread signals each change of state; the wait releases the loop meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + StartLimit;
    while (state_.load() != PW_STREAM_STATE_STREAMING) {
        const int state = state_.load();
        if (state == PW_STREAM_STATE_ERROR || connection_.lost())
            return MMSYSERR_NODRIVER;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::seconds(0))
            return MMSYSERR_NODRIVER;
        timespec until {};
        pw_thread_loop_get_time(connection_.loop(), &until,
                                std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
        pw_thread_loop_timed_wait_full(connection_.loop(), &until);
    }
    opened_.store(true);
    return MMSYSERR_NOERROR;
}

void PipeWireStream::close()
{
    closing_.store(true);
    PipeWireConnection::Lock lock(connection_);
    if (coreListening_) {
        spa_hook_remove(&coreListener_);
        coreListening_ = false;
    }
    if (stream_ == nullptr)
        return;
    // Disconnecting takes the stream off the realtime thread, waiting for a cycle in progress.
    spa_hook_remove(&streamListener_);
    pw_stream_disconnect(stream_);
    pw_stream_destroy(stream_);
    stream_ = nullptr;
}

void PipeWireStream::checkAlive()
{
    if (!opened_.load() || closing_.load() || queue_.hasFailed())
        return;
    if (connection_.lost() || stalls_.stalled())
        queue_.deviceLost();
}

void PipeWireStream::lose()
{
    // The loop's thread, never the realtime one: the core allows a loss to be reported here.
    if (opened_.load() && !closing_.load() && !queue_.hasFailed())
        queue_.deviceLost();
}

void PipeWireStream::onStateChanged(void *self, pw_stream_state, pw_stream_state state,
                                    const char *)
{
    auto *stream = static_cast<PipeWireStream *>(self);
    stream->state_.store(state);
    pw_thread_loop_signal(stream->connection_.loop(), false);
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        stream->lose();
}

void PipeWireStream::onCoreError(void *self, uint32_t id, int, int res, const char *)
{
    auto *stream = static_cast<PipeWireStream *>(self);
    if (id == PW_ID_CORE && res == -EPIPE) {
        pw_thread_loop_signal(stream->connection_.loop(), false);
        stream->lose();
    }
}

void PipeWireStream::onProcess(void *self)
{
    auto *stream = static_cast<PipeWireStream *>(self);
    stream->stalls_.period();
    if (stream->output_ != nullptr)
        stream->render();
    else
        stream->capture();
}

double PipeWireStream::stamp(uint32_t cycleAhead) noexcept
{
    pw_time time {};
    if (pw_stream_get_time_n(stream_, &time, sizeof time) < 0 || time.rate.denom == 0
        || time.now == 0) {
        queue_.timePeriod(0, 0, 0);
        return 0;
    }
    const double now = seconds(time.now);
    const double delay
        = static_cast<double>(time.delay) * time.rate.num / static_cast<double>(time.rate.denom);
    // What waits in the stream (queued counts the frames of buffers not yet taken) and in its
    // converter lies between the cycle and the device as well.
    const double waiting = static_cast<double>(time.queued + time.buffered + cycleAhead) / rate_;
    const double latency = std::max(0.0, delay) + waiting;
    queue_.timePeriod(output_ != nullptr ? now + latency : now - latency, now, latency);
    return latency;
}

void PipeWireStream::render() noexcept
{
    pw_buffer *buffer = pw_stream_dequeue_buffer(stream_);
    if (buffer == nullptr)
        return;
    spa_data &data = buffer->buffer->datas[0];
    if (data.data == nullptr || bytesPerFrame_ == 0) {
        pw_stream_queue_buffer(stream_, buffer);
        return;
    }
    uint32_t frames = data.maxsize / bytesPerFrame_;
    if (buffer->requested != 0)
        frames = static_cast<uint32_t>(std::min<uint64_t>(frames, buffer->requested));
    const double latency = stamp(frames);
    output_->render(data.data, frames);
    output_->stillInDevice(frames + static_cast<uint64_t>(std::ceil(latency * rate_)));
    data.chunk->offset = 0;
    data.chunk->stride = static_cast<int32_t>(bytesPerFrame_);
    data.chunk->size = frames * bytesPerFrame_;
    buffer->size = frames;
    pw_stream_queue_buffer(stream_, buffer);
}

void PipeWireStream::capture() noexcept
{
    pw_buffer *buffer = pw_stream_dequeue_buffer(stream_);
    if (buffer == nullptr)
        return;
    const spa_data &data = buffer->buffer->datas[0];
    if (data.data != nullptr && data.chunk != nullptr && bytesPerFrame_ != 0) {
        const uint32_t offset = std::min(data.chunk->offset, data.maxsize);
        const uint32_t bytes = std::min(data.chunk->size, data.maxsize - offset);
        const uint32_t frames = bytes / bytesPerFrame_;
        if (frames > 0) {
            stamp(0);
            input_->capture(static_cast<const uint8_t *>(data.data) + offset, frames);
        }
    }
    pw_stream_queue_buffer(stream_, buffer);
}
