#pragma once

#include "wave/StreamClock.h"

#include <cstdint>
#include <optional>
#include <vector>

// One stream's periods on the device clock, as an overdub reads them: which stamps can be
// trusted, when a header frame reached (output) or left (input) the converter, and which header
// frame was at the converter at a given time.
//
// A stamp is not used when its time is 0, when it lies further from the clock's "now" than the
// stream's latency and one period, or when it agrees with neither neighbour: consecutive stamps
// agree when their times differ by their distance in frames / rate, within 1 ms. Two agreeing
// runs that disagree with each other are a jump of the device clock (an xrun), counted once.
//
// A trusted period's time is read off a line through its run: the stamps of one run up to it
// (at most ten seconds' or 512 of them), taken at their frame counts, and the mean of their
// offsets within a millisecond of the median one. A device's times jitter by a millisecond or two
// from period to period, and through a sound server, whose stamps come from a timing estimate,
// they wander by as much in a second and come back, while its frames keep their pace; a jump
// starts a new run and so a new line at once. The periods noted before the first trusted one (at
// most half a second of them) are placed on the first run's line by their frame counts.
class StreamTimeline
{
public:
    explicit StreamTimeline(uint32_t rate);

    // Stamps in the order the stream noted them.
    void add(const std::vector<ClockStamp> &stamps);

    // The trusted period that holds header frame `frame`; null when none does.
    const ClockStamp *holding(uint64_t frame) const;
    // The trusted period during which `time` came to the converter; null when none was.
    const ClockStamp *during(double time) const;
    // When the first period the clocks place (trusted, or placed on the first trusted line)
    // began; nothing before one is known, and none is before the first trusted period.
    std::optional<double> begins() const { return begins_; }
    // Header frames the stream had already played or stored when that period began: when some,
    // the time before begins() is not known to be silence.
    uint64_t dataBeforeBegins() const { return dataBeforeBegins_; }
    // The first trusted period with header frames after `time`; null when none is known yet.
    const ClockStamp *nextData(double time) const;
    uint32_t rate() const { return static_cast<uint32_t>(rate_); }

    // The stream notes periods but has not yet noted the one that holds header frame `frame`, or
    // its newest period waits for the next one to be judged: either comes within a period.
    bool pending(uint64_t frame) const;
    // Periods noted after the one that holds header frame `frame`.
    size_t periodsAfter(uint64_t frame) const;
    // Header frames of the stream so far, as its newest period says.
    uint64_t dataEnd() const
    {
        return entries_.empty()
            ? 0
            : entries_.back().stamp.dataFrame + entries_.back().stamp.dataFrames;
    }
    // The newest period is sound but waits for the next one to be judged.
    bool newestUnjudged() const
    {
        return !entries_.empty() && entries_.back().sound && !entries_.back().trusted;
    }

    // Reads every trusted period's time again, off a line through the stamps of its run on both
    // sides of it, those noted from `from` to `to` (the take) where there are any: once a take has
    // ended, a wander of the clocks over its first seconds averages out, which a line through the
    // stamps before a period alone cannot do.
    void refitAround(double from, double to);

    // Forgets stamps that only matter to times well before `time`; the engine asks in time order.
    void forgetBefore(double time);

    uint64_t jumps() const { return jumps_; }
    // Where the clock jumped ahead of the frames: from `time` on, `seconds` passed with no frames
    // of the stream (an input heard nothing then, an output played nothing). Each jump is told
    // once, in the order found, by takeLostTime().
    struct LostTime
    {
        double time = 0;
        double seconds = 0;
    };
    bool takeLostTime(LostTime &lost);
    // Stamps that could not be trusted.
    uint64_t rejected() const { return rejected_; }

private:
    struct Entry
    {
        ClockStamp stamp; // as the device noted it
        ClockStamp fitted; // its time read off the run's line, once trusted
        bool sound = false; // passes the checks of its own
        bool trusted = false;
        // Noted before the first trusted period and placed on the first run's line by its frame
        // count: a stream's first stamps are often uneven while it starts.
        bool placed = false;
        uint64_t run = 0;
        bool known() const { return trusted || placed; }
    };
    bool agree(const ClockStamp &a, const ClockStamp &b) const;
    void judge(size_t last);
    void noteLostTime(const ClockStamp &next);
    void fit(size_t index);
    void fitAround(size_t index, double from, double to);
    double offsetOf(const Entry &e) const;
    void placeOnLine(size_t index);
    void placeFirstPeriods(size_t firstTrusted);

    const double rate_;
    std::vector<Entry> entries_;
    std::optional<ClockStamp> lastTrusted_;
    std::optional<double> begins_;
    uint64_t dataBeforeBegins_ = 0;
    uint64_t jumps_ = 0;
    std::vector<LostTime> lost_; // not yet taken
    uint64_t rejected_ = 0;
    uint64_t run_ = 0;
    std::vector<double> offsets_; // scratch for the fits
};
