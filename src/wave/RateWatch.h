#pragma once

#include <cstddef>
#include <cstdint>

// Finds a device that runs at another rate than the one it is taken to run at (a sound server
// that moves its graph to another rate once the stream is linked, or later, without telling the
// client), from the frames its periods bring against the steady clock. The first moments are
// left out, while a device fills its buffers faster than it plays them. After that, a line fitted
// through the periods' frames and times in each stretch of a few tenths of a second gives the
// frames per second, which a late callback moves but little; two stretches in a row close to one
// common rate other than the expected one name it, and it is expected from then on.
//
// Audio thread only; allocates nothing.
class RateWatch
{
public:
    // The rate the stream was opened at; 0 watches nothing.
    explicit RateWatch(uint32_t rate);

    // A period of `frames` frames handed over when the steady clock read `seconds`. Returns the
    // rate the device is found to run at when it is not the one expected until now; 0 otherwise.
    uint32_t period(size_t frames, double seconds) noexcept;

private:
    // The common rate the stretch just ended came close to, other than the expected one; 0: none.
    uint32_t stretchRate() const noexcept;
    void startStretch(double seconds) noexcept;

    uint32_t expected_;
    bool started_ = false;
    bool measuring_ = false;
    double firstSeconds_ = 0;
    double fromSeconds_ = 0; // the start of the stretch
    uint64_t frames_ = 0; // since fromSeconds_
    // The fit's sums, of x = seconds of frames at the expected rate and y = seconds measured.
    double n_ = 0, x_ = 0, y_ = 0, xx_ = 0, xy_ = 0;
    uint32_t previous_ = 0; // what the stretch before named
};
