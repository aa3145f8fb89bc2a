/*
 * Mixes interleaved 16-bit track frames into mono or stereo output, one stretch at a time, with
 * gains that can change while it plays. publish() packs each track's values into one atomic word,
 * and mix() unpacks them all once per stretch, runs the kernel, measures the source tracks and
 * adds the click. leadIn() supplies the click-only frames ahead of the first header, and
 * finishPeriod() adds the monitored input on top. The click and the level target are plain fields,
 * so they must be set before the audio thread starts.
 */
#include "engine/runs/LateMix.h"

#include "engine/runs/HeardLevels.h"
#include "engine/runs/ClickTrack.h"
#include "engine/runs/LiveMonitor.h"
#include "engine/runs/MeterLevels.h"
#include "samplelib/SampleLib.h"

#include <algorithm>

namespace {

constexpr int32_t fullLevel = 256;
// The level sits above three 16-bit gains (bits 0 to 47) and the enable bit (48). Its range of 0
// to 256 takes nine bits, 49 to 57.
constexpr int levelShift = 49;

uint64_t pack(int16_t left, int16_t right, int16_t mono, bool enabled, int32_t level)
{
    // Each gain goes through uint16_t first: a negative one widened directly would set all the
    // higher bits and spoil the fields above it.
    return uint64_t {static_cast<uint16_t>(left)} | uint64_t {static_cast<uint16_t>(right)} << 16
        | uint64_t {static_cast<uint16_t>(mono)} << 32 | uint64_t {enabled ? 1u : 0u} << 48
        | uint64_t(std::clamp(level, 0, fullLevel)) << levelShift;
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
    // Fills every word before the audio thread can read one; the mix below needs them too.
    publish();
    // The kernels are chosen once, at their first use; that first use is made here, so the
    // audio thread never does the choosing.
    int16_t sample[MaxTracks] = {};
    int16_t out[2] = {};
    unsigned char *bytes = reinterpret_cast<unsigned char *>(out);
    // The sample array holds one frame of at most MaxTracks samples, so other frame sizes skip
    // this first mix. No click or level target is set yet, so the frame counters stay where they
    // are.
    if (frameSize_ >= noOfTracks_ && frameSize_ <= MaxTracks)
        mix(reinterpret_cast<const unsigned char *>(sample), bytes, 1);
}

void LateMix::publish() noexcept
{
    for (int t = 0; t < noOfTracks_; ++t) {
        const bool enabled = tables_.enables != nullptr && tables_.enables[t] != 0;
        // The table holds attenuation, so it is turned round: 0 gives the full 256, 64 gives 192
        // and 256 gives silence.
        const int32_t level = tables_.volumes ? fullLevel - tables_.volumes[t] : fullLevel;
        const uint64_t word
            = pack(tables_.left ? tables_.left[t] : 0, tables_.right ? tables_.right[t] : 0,
                   tables_.mono ? tables_.mono[t] : 0, enabled, level);
        // Atomic for each track, not for the whole set: one stretch may hear the new values of
        // track 1 with the old ones of track 2.
        published_[size_t(t)].store(word, std::memory_order_release);
    }
}

void LateMix::setMonitor(LiveMonitor *monitor) noexcept
{
    monitor_.store(monitor, std::memory_order_release);
}

void LateMix::setClick(ClickTrack *click, int64_t firstFrame, uint64_t leadIn) noexcept
{
    click_ = click;
    headerFrame_ = firstFrame;
    // Without a click there is no lead-in, which is why leadIn() can use click_ unchecked once it
    // has frames to give.
    leadLeft_ = click != nullptr ? leadIn : 0;
}

size_t LateMix::leadIn(unsigned char *out, size_t frames) noexcept
{
    const auto n = static_cast<size_t>(std::min<uint64_t>(leadLeft_, frames));
    if (n == 0) {
        return 0;
    }
    auto *samples = reinterpret_cast<int16_t *>(out);
    std::fill(samples, samples + n * (stereo_ ? 2 : 1), int16_t {0});
    // The click is placed by counting back from the first header frame. With frame 1 and a lead-in
    // of 500 it starts at 1 - 500 = -499; after 441 frames 59 are left, and it goes on at 1 - 59 =
    // -58.
    click_->addTo(samples, headerFrame_ - static_cast<int64_t>(leadLeft_), n);
    leadLeft_ -= n;
    return n;
}

size_t LateMix::finishPeriod(unsigned char *out, size_t frames, uint64_t) noexcept
{
    // Loaded once, so the pointer tested is the one used even if setMonitor() changes it
    // meanwhile.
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
        values.enables[t] = (word >> 48) & 1u;
        // Nothing is stored above the level, so the shift alone is enough.
        values.levels[t] = static_cast<int32_t>(word >> levelShift);
    }
}

bool LateMix::measureInto(HeardLevels &levels, int64_t firstFrame) noexcept
{
    if (!stereo_) {
        return false;
    }
    levels_ = &levels;
    firstFrame_ = firstFrame;
    return true;
}

void LateMix::setMeasuring(bool measuring) noexcept
{
    measuring_.store(measuring, std::memory_order_relaxed);
}

// What the mix takes of each track is its peak times its fader; a clip is the track's own, as
// the recording holds it.
void LateMix::measure(const int16_t *tracks, size_t frames, const Values &values) noexcept
{
    LevelStamp stamp;
    stamp.frame = firstFrame_ + static_cast<int64_t>(mixed_);
    // Counted even while measuring is off, so that the stamps are right when it is turned on
    // again. With a first frame of 1001, the stretch after 441 mixed frames is stamped 1442.
    mixed_ += frames;
    if (!measuring_.load(std::memory_order_relaxed)) {
        return;
    }
    const int last = std::min(noOfTracks_, std::min(frameSize_, int(stamp.peaks.size())));
    for (int t = 0; t < last; ++t) {
        if (values.enables[t] == 0) {
            continue;
        }
        MeterLevel level;
        measureTrack(level, tracks + t, static_cast<int64_t>(frames), frameSize_);
        // A peak of 20000 at level 128 shows as 20000 * 128 / 256 = 10000.
        stamp.peaks[size_t(t)] = level.peak * values.levels[t] / fullLevel;
        if (level.clipped) {
            stamp.clipped |= 1u << t;
        }
    }
    levels_->push(stamp);
}

void LateMix::mix(const unsigned char *source, unsigned char *out, size_t frames) noexcept
{
    // One copy serves both the kernel and the meters, so the level shown belongs to the gains
    // heard.
    Values values;
    read(values);
    const auto *tracks = reinterpret_cast<const int16_t *>(source);
    auto *mixed = reinterpret_cast<int16_t *>(out);
    // The kernels count output samples, not frames: 441 stereo frames make 882.
    const auto n = static_cast<int32_t>(stereo_ ? frames * 2 : frames);
    // Arguments the kernels refuse leave silence, as the engine's own mix would have failed.
    const bool done = stereo_
        ? samplelib::MergeOvWaveTracksIntoStereo2(mixed, tracks, n, frameSize_, values.left,
                                                  values.right, values.enables, noOfTracks_)
        : samplelib::MergeOvWaveTracksIntoMono(mixed, tracks, n, frameSize_, values.mono,
                                               values.enables, noOfTracks_);
    if (!done)
        std::fill(mixed, mixed + n, int16_t {0});
    if (levels_ != nullptr)
        measure(tracks, frames, values);
    // Added after the silence fill, so the click is heard even when the kernel refused. The meters
    // read the source tracks and never see it.
    if (click_ != nullptr) {
        click_->addTo(mixed, headerFrame_, frames);
        headerFrame_ += static_cast<int64_t>(frames);
    }
}
