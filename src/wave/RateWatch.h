#pragma once

#include <cstddef>
#include <cstdint>

// Finds a device that runs at another rate than the one it is taken to run at (a sound server
// that moves its graph to another rate once the stream is linked, or later, without telling the
// client), from the frames its periods bring against the steady clock.
//
// A callback never comes before its period is due, only after it, by however late the machine
// runs it. Against the line of the rate the device runs at, then, the period that came least late
// in each half of a stretch of a few tenths of a second lies on the device's own clock, and the
// line through the two halves' has the same slope, whatever the others' lateness; against the
// line of any other rate it does not. Each common rate is tried so; two stretches in a row that
// name one other than the expected one name it, and it is expected from then on. The first
// moments are left out, while a device fills its buffers faster than it plays them.
//
// Audio thread only; allocates nothing.
class RateWatch
{
public:
    // The rate the stream was opened at; 0 watches nothing.
    explicit RateWatch(uint32_t rate);

    // A period of `frames` frames handed over when the steady clock read `seconds`; `gap` when
    // the device ran periods without the stream since the one before (an xrun), which would
    // look like a slower clock. Returns the rate the device is found to run at when it is not the
    // one expected until now; 0 otherwise.
    uint32_t period(size_t frames, double seconds, bool gap = false) noexcept;

    static constexpr size_t Rates = 12; // the common rates tried

private:
    // The least late period of one half of a stretch against the line of one rate: its frames
    // before it, in seconds at that rate, and how much later than they it came.
    struct Earliest
    {
        double at = 0;
        double late = 0;
        bool seen = false;
        void note(double x, double lateness) noexcept;
    };
    // The common rate the stretch just ended ran at, other than the expected one; 0: none.
    uint32_t stretchRate() const noexcept;
    void startStretch(double seconds) noexcept;

    uint32_t expected_;
    bool started_ = false;
    bool measuring_ = false;
    double firstSeconds_ = 0;
    double fromSeconds_ = 0; // the start of the stretch
    uint64_t frames_ = 0; // since fromSeconds_
    Earliest halves_[2][Rates];
    uint32_t previous_ = 0; // what the stretch before named
};
