#include "engine/align/TakeHindsight.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace {

// How far past the kept input its stamps are kept: the reach of StreamTimeline::refitAround, and
// a second more.
constexpr double StampsPastKeptSeconds = 6.0;

// Shifts of a placed-again take this close to each other are one shift read off uneven stamps.
constexpr double HeldSeconds = 0.002;

// Paints `s` over the take frames it covers, leaving the stretches in order and apart; neighbours
// with one shift become one stretch.
void paint(std::vector<TakeHindsight::Stretch> &map, const TakeHindsight::Stretch &s)
{
    if (s.frames <= 0) {
        return;
    }
    if (map.empty() || map.back().end() <= s.takeFrame) {
        if (!map.empty() && map.back().end() == s.takeFrame && map.back().shift == s.shift) {
            map.back().frames += s.frames;
        } else {
            map.push_back(s);
        }
        return;
    }
    std::vector<TakeHindsight::Stretch> painted;
    painted.reserve(map.size() + 2);
    bool placed = false;
    for (const TakeHindsight::Stretch &m : map) {
        if (!placed && m.end() > s.takeFrame) {
            if (m.takeFrame < s.takeFrame) {
                painted.push_back({m.takeFrame, s.takeFrame - m.takeFrame, m.shift});
            }
            painted.push_back(s);
            placed = true;
        }
        if (m.end() <= s.takeFrame || m.takeFrame >= s.end()) {
            painted.push_back(m);
        } else if (m.end() > s.end()) {
            painted.push_back({s.end(), m.end() - s.end(), m.shift});
        }
    }
    map.clear();
    for (const TakeHindsight::Stretch &p : painted) {
        if (!map.empty() && map.back().end() == p.takeFrame && map.back().shift == p.shift) {
            map.back().frames += p.frames;
        } else {
            map.push_back(p);
        }
    }
}

// The take frames of `a` that `map` does not give the same input: the first of them and the one
// after the last, or nothing.
std::optional<std::pair<int64_t, int64_t>> differing(const TakeHindsight::Stretch &a,
                                                     const std::vector<TakeHindsight::Stretch> &map)
{
    std::optional<std::pair<int64_t, int64_t>> span;
    const auto mark = [&](int64_t from, int64_t to) {
        if (from < to) {
            span = span ? std::pair {span->first, to} : std::pair {from, to};
        }
    };
    int64_t at = a.takeFrame;
    for (const TakeHindsight::Stretch &m : map) {
        if (m.end() <= at || at >= a.end()) {
            continue;
        }
        if (m.takeFrame >= a.end()) {
            break;
        }
        mark(at, m.takeFrame);
        const int64_t from = std::max(at, m.takeFrame);
        const int64_t to = std::min(a.end(), m.end());
        if (m.shift != a.shift) {
            mark(from, to);
        }
        at = to;
    }
    mark(at, a.end());
    return span;
}

// The shift that most of the frames of [first, last) have at most and at least.
int64_t medianShift(std::vector<TakeHindsight::Stretch>::const_iterator first,
                    std::vector<TakeHindsight::Stretch>::const_iterator last)
{
    std::vector<TakeHindsight::Stretch> byShift(first, last);
    std::sort(byShift.begin(), byShift.end(),
              [](const auto &a, const auto &b) { return a.shift < b.shift; });
    int64_t frames = 0;
    for (const TakeHindsight::Stretch &s : byShift) {
        frames += s.frames;
    }
    int64_t below = 0;
    for (const TakeHindsight::Stretch &s : byShift) {
        below += s.frames;
        if (2 * below >= frames) {
            return s.shift;
        }
    }
    return byShift.back().shift;
}

} // namespace

TakeHindsight::TakeHindsight(uint32_t rate, int64_t calibratedDelay, std::optional<int64_t> stored)
    : rate_(rate)
    , calibratedDelay_(calibratedDelay)
    , stored_(stored)
{
}

void TakeHindsight::keep(uint32_t channels, uint64_t frames)
{
    channels_ = channels;
    room_ = frames;
    samples_.resize(static_cast<size_t>(frames * channels));
}

bool TakeHindsight::keepsStamps() const
{
    if (!full_ || input_.empty()) {
        return true;
    }
    return static_cast<double>(input_.back().dataFrame)
        < static_cast<double>(kept_) + StampsPastKeptSeconds * rate_;
}

void TakeHindsight::addStamps(const std::vector<ClockStamp> &output,
                              const std::vector<ClockStamp> &input)
{
    if (!keepsStamps()) {
        return;
    }
    output_.insert(output_.end(), output.begin(), output.end());
    input_.insert(input_.end(), input.begin(), input.end());
}

void TakeHindsight::placed(uint64_t inputFrame, uint64_t frames, const int16_t *samples,
                           const std::vector<TakeAligner::Piece> &pieces)
{
    for (const TakeAligner::Piece &piece : pieces) {
        paint(went_,
              {static_cast<int64_t>(piece.inputFrame) - piece.shift,
               static_cast<int64_t>(piece.frames), piece.shift});
    }
    if (full_ || inputFrame != kept_ || kept_ + frames > room_) {
        full_ = true;
        return;
    }
    std::copy_n(samples, frames * channels_,
                samples_.begin() + static_cast<std::ptrdiff_t>(kept_ * channels_));
    kept_ += frames;
    buffers_.push_back({inputFrame, frames});
}

TakeHindsight::Seams TakeHindsight::seams(const std::vector<Stretch> &corrections,
                                          int64_t takeEnd) const
{
    std::vector<Stretch> map = went_;
    for (const Stretch &s : corrections) {
        paint(map, s);
    }
    Seams seams;
    std::optional<int64_t> shift;
    for (const Stretch &s : map) {
        if (s.end() <= 0 || s.takeFrame >= takeEnd) {
            continue;
        }
        if (shift && s.shift < *shift) {
            seams.repeated += static_cast<uint64_t>(*shift - s.shift);
        } else if (shift && s.shift > *shift) {
            seams.skipped += static_cast<uint64_t>(s.shift - *shift);
        }
        shift = s.shift;
    }
    return seams;
}

// The kept buffers placed once more, in the order they came, now that every stamp is in.
std::vector<TakeHindsight::Stretch> TakeHindsight::placedAgain(int64_t takeEnd) const
{
    TakeAligner again(rate_, calibratedDelay_, stored_);
    again.addStamps(output_, input_);
    // The clocks while the output played the take: the stamps of the streams running on after it
    // pulled the average off by up to 30 frames on a sound server.
    double from = -std::numeric_limits<double>::infinity();
    double to = std::numeric_limits<double>::infinity();
    const auto played = [](const ClockStamp &s) { return s.dataFrames > 0 && s.time != 0; };
    const auto first = std::find_if(output_.begin(), output_.end(), played);
    const auto last = std::find_if(output_.rbegin(), output_.rend(), played);
    if (first != output_.end()) {
        from = first->time;
        to = last->time + last->dataFrames / static_cast<double>(rate_);
    }
    again.readClocksAround(from, to);
    std::vector<Stretch> map;
    for (const Buffer &buffer : buffers_) {
        for (const TakeAligner::Piece &piece : again.place(buffer.inputFrame, buffer.frames)) {
            Stretch s {static_cast<int64_t>(piece.inputFrame) - piece.shift,
                       static_cast<int64_t>(piece.frames), piece.shift};
            // Only take frames the take reached; none before its first.
            const int64_t begin = std::max<int64_t>(s.takeFrame, 0);
            const int64_t end = std::min(s.end(), takeEnd);
            if (begin < end) {
                paint(map, {begin, end - begin, s.shift});
            }
        }
    }
    return again.measured() ? held(map) : std::vector<Stretch> {};
}

// The whole take's shift is the same from frame to frame but where a clock really jumped; read
// period by period off the stamps' lines, it still goes back and forth by a frame or forty
// through a sound server whose times drift, and each change writes input twice or leaves it out.
// Neighbouring stretches within HeldSeconds of the first of them take their frames' median shift,
// as far as the input kept reaches.
std::vector<TakeHindsight::Stretch> TakeHindsight::held(const std::vector<Stretch> &map) const
{
    const auto most = static_cast<int64_t>(HeldSeconds * rate_);
    std::vector<Stretch> out;
    for (size_t first = 0; first < map.size();) {
        size_t end = first + 1;
        while (end < map.size() && map[end].takeFrame == map[end - 1].end()
               && std::llabs(map[end].shift - map[first].shift) <= most) {
            ++end;
        }
        const int64_t shift = medianShift(map.begin() + static_cast<std::ptrdiff_t>(first),
                                          map.begin() + static_cast<std::ptrdiff_t>(end));
        const auto kept = static_cast<int64_t>(kept_);
        for (size_t i = first; i < end; ++i) {
            const int64_t from = std::max(map[i].takeFrame, -shift);
            const int64_t to = std::min(map[i].end(), kept - shift);
            if (from < to) {
                paint(out, {from, to - from, shift});
            }
            // Frames whose input at the held shift was not kept stay as they were placed.
            if (from > map[i].takeFrame) {
                paint(out,
                      {map[i].takeFrame, std::min(from, map[i].end()) - map[i].takeFrame,
                       map[i].shift});
            }
            if (to < map[i].end()) {
                const int64_t rest = std::max(to, map[i].takeFrame);
                paint(out, {rest, map[i].end() - rest, map[i].shift});
            }
        }
        first = end;
    }
    return out;
}

std::vector<TakeHindsight::Stretch> TakeHindsight::corrections(int64_t takeEnd) const
{
    const std::vector<Stretch> again = placedAgain(takeEnd);
    std::optional<std::pair<int64_t, int64_t>> span;
    for (const Stretch &a : again) {
        if (const auto d = differing(a, went_)) {
            span = span ? std::pair {span->first, d->second} : *d;
        }
    }
    std::vector<Stretch> moved;
    if (!span) {
        return moved;
    }
    for (const Stretch &a : again) {
        const int64_t from = std::max(a.takeFrame, span->first);
        const int64_t to = std::min(a.end(), span->second);
        if (from < to) {
            moved.push_back({from, to - from, a.shift});
        }
    }
    return moved;
}
