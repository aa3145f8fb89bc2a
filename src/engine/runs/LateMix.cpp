#include "engine/runs/LateMix.h"

#include "engine/runs/LiveMonitor.h"
#include "samplelib/SampleLib.h"

#include <algorithm>

namespace {

uint64_t pack(int16_t left, int16_t right, int16_t mono, bool enabled)
{
    return uint64_t {static_cast<uint16_t>(left)} | uint64_t {static_cast<uint16_t>(right)} << 16
        | uint64_t {static_cast<uint16_t>(mono)} << 32 | uint64_t {enabled ? 1u : 0u} << 48;
}

int16_t field(uint64_t word, int shift)
{
    return static_cast<int16_t>(static_cast<uint16_t>(word >> shift));
}

} // namespace

LateMix::LateMix(const Tables &tables, int noOfTracks, int frameSize, bool stereo)
    : tables_(tables)
    , noOfTracks_(std::clamp(noOfTracks, 1, MaxTracks))
    , frameSize_(frameSize)
    , stereo_(stereo)
{
    publish();
    // The kernels are chosen once, at their first use; that first use is made here, so the
    // audio thread never does the choosing.
    int16_t sample[MaxTracks] = {};
    int16_t out[2] = {};
    unsigned char *bytes = reinterpret_cast<unsigned char *>(out);
    if (frameSize_ >= noOfTracks_ && frameSize_ <= MaxTracks)
        mix(reinterpret_cast<const unsigned char *>(sample), bytes, 1);
}

void LateMix::publish() noexcept
{
    for (int t = 0; t < noOfTracks_; ++t) {
        const bool enabled = tables_.enables != nullptr && tables_.enables[t] != 0;
        const uint64_t word
            = pack(tables_.left ? tables_.left[t] : 0, tables_.right ? tables_.right[t] : 0,
                   tables_.mono ? tables_.mono[t] : 0, enabled);
        published_[size_t(t)].store(word, std::memory_order_release);
    }
}

void LateMix::setMonitor(LiveMonitor *monitor) noexcept
{
    monitor_.store(monitor, std::memory_order_release);
}

size_t LateMix::finishPeriod(unsigned char *out, size_t frames, uint64_t) noexcept
{
    LiveMonitor *const monitor = monitor_.load(std::memory_order_acquire);
    if (monitor == nullptr)
        return 0;
    return monitor->addTo(reinterpret_cast<int16_t *>(out), frames, stereo_);
}

size_t LateMix::sourceFrameBytes() const noexcept
{
    return size_t(std::max(frameSize_, 1)) * sizeof(int16_t);
}

void LateMix::read(Values &values) const noexcept
{
    for (int t = 0; t < noOfTracks_; ++t) {
        const uint64_t word = published_[size_t(t)].load(std::memory_order_acquire);
        values.left[t] = field(word, 0);
        values.right[t] = field(word, 16);
        values.mono[t] = field(word, 32);
        values.enables[t] = field(word, 48);
    }
}

void LateMix::mix(const unsigned char *source, unsigned char *out, size_t frames) noexcept
{
    Values values;
    read(values);
    const auto *tracks = reinterpret_cast<const int16_t *>(source);
    auto *mixed = reinterpret_cast<int16_t *>(out);
    const auto n = static_cast<int32_t>(stereo_ ? frames * 2 : frames);
    // Arguments the kernels refuse leave silence, as the engine's own mix would have failed.
    const bool done = stereo_
        ? samplelib::MergeOvWaveTracksIntoStereo2(mixed, tracks, n, frameSize_, values.left,
                                                  values.right, values.enables, noOfTracks_)
        : samplelib::MergeOvWaveTracksIntoMono(mixed, tracks, n, frameSize_, values.mono,
                                               values.enables, noOfTracks_);
    if (!done)
        std::fill(mixed, mixed + n, int16_t {0});
}
