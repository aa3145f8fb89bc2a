/*
 * Turns the output clock, or the count of returned frames when the clock gives no answer, into a
 * recording frame to show with its due levels.
 */
#include "engine/runs/HeardOutput.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/runs/MeterLevels.h"

#include <algorithm>

HeardOutput::HeardOutput(OvWaveMultitrack &engine)
    : e_(engine)
    , position_(static_cast<uint32_t>(std::max(engine.SampleRate(), 1)))
{
}

void HeardOutput::start(int64_t firstFrame, int64_t endFrame)
{
    first_ = firstFrame;
    end_ = std::max(endFrame, firstFrame);
}

void HeardOutput::show(double now, bool exceptRecordTracks)
{
    uint64_t heard = 0;
    const int64_t frames
        = position_.heardData(now, heard) ? static_cast<int64_t>(heard) : returned_;
    // With first_ 1000 and 500 frames queued, a clock saying 600 still gives 1500.
    showAt(first_ + std::min(frames, queued_), exceptRecordTracks);
}

void HeardOutput::showEnd(bool exceptRecordTracks)
{
    showAt(end_, exceptRecordTracks);
}

void HeardOutput::showAt(int64_t frame, bool exceptRecordTracks)
{
    frame = std::clamp(frame, first_, end_);
    e_.showHeardFrame(frame);
    LevelStamp levels;
    // due() comes first, so the ring empties even without a meter.
    if (levels_.due(frame, levels) && e_.oChannelMeter != nullptr) {
        showStampedLevels(e_, *e_.oChannelMeter, levels, exceptRecordTracks);
    }
}
