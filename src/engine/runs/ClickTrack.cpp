/*
 * Builds two short waveforms once, then mixes them into output buffers wherever a beat falls. Each
 * beat's frame is computed in integers from the beat number itself, so rounding errors do not add
 * up over a long recording. Mixing starts from the last beat at or before the buffer and walks
 * forward, keeping no position between calls.
 */
#include "engine/runs/ClickTrack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double ClickSeconds = 0.025;
// At the 25 ms cut the envelope is down to exp(-25/6), about 1.6% of its peak.
constexpr double DecaySeconds = 0.006;
constexpr double AccentHz = 1760;
constexpr double BeatHz = 1320;
constexpr double BeatShare = 0.6; // of the accent's level

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    // C++ division truncates towards zero, so inexact negative quotients go one lower: -1 / 4
    // gives -1, not 0.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A decaying cosine: it begins at its peak, so the beat's own frame is where the click is heard
// from, and it dies away before the next beat can come (300 beats a minute is 0.2 s).
std::vector<int16_t> clickWave(uint32_t rate, double hz, double level)
{
    const auto frames = static_cast<size_t>(std::lround(ClickSeconds * rate));
    // At least one sample, so that front() is valid even at a tiny rate.
    std::vector<int16_t> wave(std::max<size_t>(frames, 1));
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = double(i) / rate;
        const double v
            = level * std::exp(-t / DecaySeconds) * std::cos(2 * std::numbers::pi * hz * t);
        wave[i] = static_cast<int16_t>(std::lround(std::clamp(v, -32767.0, 32767.0)));
    }
    return wave;
}

int16_t saturated(int32_t value)
{
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

} // namespace

ClickTrack::ClickTrack(const Tempo &tempo, uint32_t rate, bool stereo)
    : tempo_(tempo.valid() ? tempo : Tempo {})
    , perMinute_(int64_t {std::max<uint32_t>(rate, 1)} * 6000)
    , stereo_(stereo)
    , accent_(clickWave(std::max<uint32_t>(rate, 1), AccentHz, 32767))
    , beat_(clickWave(std::max<uint32_t>(rate, 1), BeatHz, 32767 * BeatShare))
{
}

int64_t ClickTrack::beatFrame(int64_t k) const noexcept
{
    const int64_t h = tempo_.hundredths;
    // Adding half the divisor rounds to nearest. At 44100 Hz and 13000 hundredths, beat 4 lies
    // 81415.38 frames in, so it gets frame 81416.
    return 1 + floorDiv(2 * k * perMinute_ + h, 2 * h);
}

int64_t ClickTrack::beatAtOrBefore(int64_t frame) const noexcept
{
    int64_t k = floorDiv((frame - 1) * tempo_.hundredths, perMinute_);
    // The estimate ignores rounding: in that example frame 81416 gives 3, and this loop raises it
    // to 4.
    while (beatFrame(k + 1) <= frame) {
        ++k;
    }
    while (beatFrame(k) > frame) {
        --k;
    }
    return k;
}

bool ClickTrack::accented(int64_t k) const noexcept
{
    return floorDiv(k, tempo_.beatsPerBar) * tempo_.beatsPerBar == k;
}

int64_t ClickTrack::barFrames(int64_t bars) const noexcept
{
    // Rounded once over the whole span: 81415 frames for that four-beat bar, not 4 × 20354 =
    // 81416.
    return beatFrame(bars * tempo_.beatsPerBar) - beatFrame(0);
}

void ClickTrack::set(bool on, int32_t level) noexcept
{
    level_.store(std::clamp(level, 0, 100), std::memory_order_relaxed);
    // Stored last with release, so a thread that sees this switch value also sees the level.
    on_.store(on, std::memory_order_release);
}

int16_t ClickTrack::firstSample(bool accent) const
{
    return accent ? accent_.front() : beat_.front();
}

void ClickTrack::addTo(int16_t *out, int64_t frame, size_t frames) const noexcept
{
    if (!on_.load(std::memory_order_acquire) || frames == 0) {
        return;
    }
    const int32_t level = level_.load(std::memory_order_relaxed);
    const int channels = stereo_ ? 2 : 1;
    const int64_t end = frame + static_cast<int64_t>(frames);
    // Starting one beat back lets a click cut by the previous buffer finish here.
    for (int64_t k = beatAtOrBefore(frame);; ++k) {
        const int64_t at = beatFrame(k);
        if (at >= end || at >= end_) {
            break;
        }
        // A click due before the limit is dropped whole, tail included.
        if (at < earliest_) {
            continue;
        }
        const std::vector<int16_t> &wave = accented(k) ? accent_ : beat_;
        const int64_t from = std::max(frame, at);
        const int64_t to = std::min(end, at + static_cast<int64_t>(wave.size()));
        for (int64_t f = from; f < to; ++f) {
            const int32_t sample = wave[size_t(f - at)] * level / 100;
            int16_t *frameOut = out + (f - frame) * channels;
            for (int c = 0; c < channels; ++c) {
                frameOut[c] = saturated(frameOut[c] + sample);
            }
        }
    }
}
