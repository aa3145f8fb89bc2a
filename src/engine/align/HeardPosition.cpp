#include "engine/align/HeardPosition.h"

#include <algorithm>
#include <cmath>

HeardPosition::HeardPosition(uint32_t rate)
    : rate_(static_cast<double>(std::max<uint32_t>(rate, 1)))
{
}

void HeardPosition::add(const std::vector<ClockStamp> &stamps)
{
    periods_.insert(periods_.end(), stamps.begin(), stamps.end());
}

bool HeardPosition::heardData(double now, uint64_t &frames)
{
    uint64_t frame = 0;
    if (!heardStreamFrame(now, frame)) {
        return false;
    }
    heard_ = std::max(heard_, dataAt(frame));
    frames = heard_;
    return true;
}

bool HeardPosition::heardStreamFrame(double now, uint64_t &frame) const
{
    const auto timed = std::find_if(periods_.rbegin(), periods_.rend(),
                                    [](const ClockStamp &s) { return s.time != 0; });
    if (timed == periods_.rend()) {
        return false;
    }
    const ClockStamp &s = *timed;
    const double at = now > 0 ? now : s.now;
    if (at <= 0) {
        return false;
    }
    const double heard = static_cast<double>(s.frame) + std::round((at - s.time) * rate_);
    // Past the frames handed over the clock is only a guess (a stream that stalls goes on
    // counting), so it may run on by one period and no further.
    const double handedOver = static_cast<double>(s.frame) + 2.0 * s.frames;
    frame = static_cast<uint64_t>(std::clamp(heard, 0.0, handedOver));
    return true;
}

// The header frames before stream frame `frame`. Header frames are always a period's first, so
// the rest of a period is silence the stream made up.
uint64_t HeardPosition::dataAt(uint64_t frame)
{
    const auto passed
        = std::find_if(periods_.begin(), periods_.end(),
                       [frame](const ClockStamp &s) { return s.frame + s.frames > frame; });
    periods_.erase(periods_.begin(), std::min(passed, periods_.end() - 1));
    const ClockStamp &p = periods_.front();
    if (frame < p.frame) {
        return p.dataFrame;
    }
    const uint64_t into = frame - p.frame;
    if (into < p.frames || p.dataFrames < p.frames) {
        return p.dataFrame + std::min<uint64_t>(into, p.dataFrames);
    }
    // Past the last period taken, which was all header data: so is what follows, as far as the
    // clock may run on.
    return p.dataFrame + into;
}
