#pragma once

#include "engine/align/TakeReport.h"
#include "engine/align/TakeShift.h"

#include <cstdint>
#include <optional>
#include <vector>

// Where an overdub writes what its input brings: the shift from the two devices' clocks plus the
// calibrated delay no device reports, with the fallbacks of chooseShift() when the clocks cannot
// be trusted. Also keeps the take's report.
class TakeAligner
{
public:
    TakeAligner(uint32_t rate, int64_t calibratedDelay, std::optional<int64_t> stored);

    // Takes what both clocks noted since the last call.
    void addStamps(const std::vector<ClockStamp> &output, const std::vector<ClockStamp> &input);
    // Once every stamp of a take is in: each period is read off the stamps on both sides of it
    // noted from `from` to `to` (StreamTimeline::refitAround), for placing the take again after
    // it has ended.
    void readClocksAround(double from, double to)
    {
        output_.refitAround(from, to);
        input_.refitAround(from, to);
    }

    // `frames` input frames, from `inputFrame` of the input's header frames on, that go to take
    // frames from inputFrame - shift on.
    struct Piece
    {
        uint64_t inputFrame = 0;
        uint64_t frames = 0;
        int64_t shift = 0;
    };
    // The pieces of the input buffer of `frames` frames from header frame `inputFrame` on; what
    // the input heard while the output played no header frames goes nowhere. Once the take has
    // begun, its frames follow on without a gap: where the shift falls between two pieces, the
    // earlier shift goes on over the input that follows until the later piece's first frame.
    const std::vector<Piece> &place(uint64_t inputFrame, uint64_t frames);

    // The clocks will say more about header frame `inputFrame` of the input within a period
    // (StreamTimeline::pending), or the output's newest period waits to be judged, or, in the
    // input's first second, the take has measured no shift yet, the clocks cannot place that
    // frame and have not had a few periods past it to settle. A device that stopped noting
    // periods would keep it so: the caller bounds the wait.
    bool pending(uint64_t inputFrame) const;
    // The take has a shift the clocks measured.
    bool measured() const { return lastMeasured_.has_value(); }
    // True once, the first time a shift had to be guessed.
    bool guessedFirstTime();

    TakeReport &report() { return report_; }

private:
    static constexpr size_t SettlingPeriods = 8;
    // The shift of a played span: the last one while it stays within a small tolerance, so that
    // the jitter of the device clocks does not open gaps or overlaps between pieces.
    int64_t steady(int64_t measured);
    // The frames within the steady tolerance: how far the clocks' jitter can move an edge.
    uint64_t steadyFrames() const;
    uint64_t edgeOfSound(uint64_t inputFrame, uint64_t silent) const;
    uint64_t leadIn(uint64_t bufferStart, uint64_t at, int64_t shift) const;
    void add(uint64_t inputFrame, uint64_t frames, int64_t shift, uint64_t end);

    const double rate_;
    const int64_t calibratedDelay_;
    const std::optional<int64_t> stored_;
    StreamTimeline output_;
    StreamTimeline input_;
    std::vector<Piece> pieces_;
    std::optional<int64_t> lastMeasured_;
    std::optional<int64_t> takeEnd_; // the take frame after the last one a piece reached
    bool told_ = false;
    TakeReport report_;
};
