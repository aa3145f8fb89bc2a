#include "engine/align/TakeAligner.h"

#include <algorithm>
#include <cmath>

#include <cstdlib>

namespace {

// Shifts measured closer than this to the last one are taken for the same one.
constexpr double SteadySeconds = 0.0005;

} // namespace

TakeAligner::TakeAligner(uint32_t rate, int64_t calibratedDelay, std::optional<int64_t> stored)
    : rate_(rate)
    , calibratedDelay_(calibratedDelay)
    , stored_(stored)
    , output_(rate)
    , input_(rate)
{
    report_.rate = rate;
}

void TakeAligner::addStamps(const std::vector<ClockStamp> &output,
                            const std::vector<ClockStamp> &input)
{
    output_.add(output);
    input_.add(input);
    report_.jumps = output_.jumps() + input_.jumps();
    // The input heard nothing for a while, its frames going on as if it had: what the output
    // played then is missing from the take, however the take is placed.
    StreamTimeline::LostTime lost;
    while (input_.takeLostTime(lost)) {
        const ClockStamp *played = output_.during(lost.time);
        if (played != nullptr && played->dataFrames > 0) {
            report_.inputLost += static_cast<uint64_t>(std::llround(lost.seconds * rate_));
        }
    }
}

// A piece that would begin past the take frames already reached would leave old content between:
// the input from inputFrame on fills that gap first, with the shift that lands it there. `end` is
// the input buffer's end, the frames to fill from.
void TakeAligner::add(uint64_t inputFrame, uint64_t frames, int64_t shift, uint64_t end)
{
    const int64_t first = static_cast<int64_t>(inputFrame) - shift;
    const auto available = static_cast<int64_t>(end - inputFrame);
    for (int64_t gap = takeEnd_.value_or(first); gap < first;) {
        const int64_t n = std::min(first - gap, available);
        pieces_.push_back(
            {inputFrame, static_cast<uint64_t>(n), static_cast<int64_t>(inputFrame) - gap});
        gap += n;
    }
    pieces_.push_back({inputFrame, frames, shift});
    takeEnd_ = std::max(takeEnd_.value_or(first), first + static_cast<int64_t>(frames));
}

uint64_t TakeAligner::steadyFrames() const
{
    return static_cast<uint64_t>(SteadySeconds * rate_);
}

int64_t TakeAligner::steady(int64_t measured)
{
    if (lastMeasured_ && std::llabs(measured - *lastMeasured_) <= SteadySeconds * rate_) {
        return *lastMeasured_;
    }
    lastMeasured_ = measured;
    report_.measuredShift = measured;
    return measured;
}

// A few frames of "silence" right where the output's header frames begin or end are the jitter of
// the clocks: with the shift of the take they land on frames the output played, and go there.
uint64_t TakeAligner::edgeOfSound(uint64_t inputFrame, uint64_t silent) const
{
    if (!lastMeasured_) {
        return 0;
    }
    const int64_t target = static_cast<int64_t>(inputFrame) - *lastMeasured_;
    const auto end = static_cast<int64_t>(output_.dataEnd());
    if (target < 0 || target >= end) {
        return 0;
    }
    return std::min({silent, steadyFrames(), static_cast<uint64_t>(end - target)});
}

// The take's first piece: the input frames just before it that the clocks, rounded another way,
// took for heard before the output began, go to the take frames before it, from the first one on.
// A frame or two, and only from the same buffer.
uint64_t TakeAligner::leadIn(uint64_t bufferStart, uint64_t at, int64_t shift) const
{
    const int64_t target = static_cast<int64_t>(at) - shift;
    if (target <= 0) {
        return 0;
    }
    return std::min(
        {static_cast<uint64_t>(target), at - bufferStart, std::max<uint64_t>(1, steadyFrames())});
}

const std::vector<TakeAligner::Piece> &TakeAligner::place(uint64_t inputFrame, uint64_t frames)
{
    pieces_.clear();
    const uint64_t end = inputFrame + frames;
    for (uint64_t at = inputFrame; at < end;) {
        const std::optional<InputSpan> span
            = inputSpan(output_, input_, at, end - at, calibratedDelay_);
        if (!span || span->frames == 0) {
            // Between periods the take measured, the last shift it measured stands; with none
            // measured yet the take may be out of step.
            const ChosenShift chosen
                = chooseShift(std::nullopt, lastMeasured_, stored_, calibratedDelay_);
            report_.outOfStep = report_.outOfStep || !lastMeasured_;
            add(at, end - at, chosen.frames, end);
            break;
        }
        if (span->played) {
            const int64_t shift = steady(span->shift);
            const uint64_t lead = takeEnd_ ? 0 : leadIn(inputFrame, at, shift);
            add(at - lead, span->frames + lead, shift, end);
        } else if (const uint64_t frames = edgeOfSound(at, span->frames)) {
            add(at, frames, *lastMeasured_, end);
            at += frames;
            continue;
        }
        at += span->frames;
    }
    if (const ClockStamp *stamp = input_.holding(inputFrame)) {
        output_.forgetBefore(stamp->time);
        input_.forgetBefore(stamp->time);
    }
    return pieces_;
}

bool TakeAligner::pending(uint64_t inputFrame) const
{
    if (input_.pending(inputFrame) || output_.newestUnjudged()) {
        return true;
    }
    // Only at the start: on a device whose clocks are never trusted, every buffer would wait.
    return !lastMeasured_ && static_cast<double>(inputFrame) < rate_
        && input_.periodsAfter(inputFrame) < SettlingPeriods
        && !inputSpan(output_, input_, inputFrame, 1, calibratedDelay_);
}

bool TakeAligner::guessedFirstTime()
{
    if (!report_.outOfStep || told_) {
        return false;
    }
    told_ = true;
    return true;
}
