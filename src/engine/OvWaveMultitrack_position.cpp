// Start and stop positions, time conversions and the observers a run reports to.

#include "engine/OvWaveMultitrack.h"

#include "engine/TimeText.h"
#include "util/Rounding.h"

#include <algorithm>

namespace {

// Observers belong to the user interface; a failure inside one must not end a run.
template<typename Call> void ignoringFailure(Call call)
{
    try {
        call();
    } catch (...) {
    }
}

// pPercentPos of pPercentMax of the recording, as a frame number. Frames count from 1, so a
// position before the first frame (an empty recording has a negative length) is frame 1: the
// runs would otherwise address the header in front of the sample region.
int64_t positionFrame(int32_t pPercentPos, int32_t pPercentMax, double fileFrames)
{
    if (pPercentPos == 1 || pPercentMax <= 0) {
        return 1;
    }
    const double frame = pPercentPos * (fileFrames / pPercentMax);
    return std::max<int64_t>(roundToInt64(frame), 1);
}

} // namespace

void OvWaveMultitrack::ChangePosition(int32_t pPercentPos, int32_t pPercentMax)
{
    startPosition_ = positionFrame(pPercentPos, pPercentMax, FileSizeInSamples());
    if (!Recording() && !Playing()) {
        currentFrame_ = startPosition_;
    }
}

void OvWaveMultitrack::ChangePositionStop(int32_t pPercentPos, int32_t pPercentMax)
{
    stopPosition_ = positionFrame(pPercentPos, pPercentMax, FileSizeInSamples());
}

float OvWaveMultitrack::ConvFramesToSecs(int64_t pFrames) const
{
    return static_cast<float>(static_cast<double>(pFrames) / sampleRate_);
}

std::string OvWaveMultitrack::ConvFramesToMinsSecsTenths(int64_t pFrames) const
{
    return formatMinsSecsHundredths(pFrames, sampleRate_);
}

std::string OvWaveMultitrack::FormatMinsSecs(int64_t secs)
{
    return formatMinsSecs(secs);
}

void OvWaveMultitrack::SetProgressMax(int64_t &pProgressValue)
{
    if (pProgressValue <= 0) {
        pProgressValue = 1;
    }
    progressMax_ = pProgressValue;
    if (oProgress) {
        ignoringFailure([&] { oProgress->setMax(pProgressValue); });
    }
}

void OvWaveMultitrack::startProgress(int64_t frames)
{
    if (!oProgress) {
        return;
    }
    SetProgressMax(frames);
    // An observer's failure never ends a run.
    ignoringFailure([&] { oProgress->setValue(0); });
    lastProgressShown_ = 0;
}

void OvWaveMultitrack::ShowProgress()
{
    ShowProgress(currentFrame_);
}

void OvWaveMultitrack::ShowProgress(int64_t frame)
{
    if (!oProgress) {
        return;
    }
    const int64_t value = std::min(frame, progressMax_);
    if (value == lastProgressShown_) {
        return;
    }
    lastProgressShown_ = value;
    ignoringFailure([&] { oProgress->setValue(value); });
}

void OvWaveMultitrack::ShowTimePosition(int64_t secs)
{
    if (!oTimeProgress) {
        return;
    }
    std::string text = FormatMinsSecs(secs);
    if (text != lastTimeShown_) {
        ignoringFailure([&] { oTimeProgress->setCaption(text); });
        lastTimeShown_ = std::move(text);
    }
}

void OvWaveMultitrack::showHeardFrame(int64_t frame)
{
    deviceFrame_ = frame;
    ShowProgress(frame);
    ShowTimePosition(roundToInt64(ConvFramesToSecs(frame)));
}

void OvWaveMultitrack::ResetChannelMeters()
{
    if (!oChannelMeter) {
        return;
    }
    int items = 0;
    ignoringFailure([&] { items = oChannelMeter->count(); });
    const int last = std::min({noOfTracks_, MaxTrackEntries, items});
    for (int t = 1; t <= last; ++t) {
        ignoringFailure([&] { oChannelMeter->clear(t); });
    }
}
