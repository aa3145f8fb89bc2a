/*
 * Keeps the per-track mixer tables of a recording and derives from them what a run mixes with.
 * Volume and pan changes go through recomputeGains, which stores left, right and mono gains and
 * then refreshes the track's playback enable in AdjustDllArrays. Record settings feed Update,
 * which picks at most two record tracks. Changes that affect the mix end in mixValuesChanged,
 * which passes the news to the run in progress. Setup brings all derived values up to date in one
 * go.
 */
#include "engine/OvWaveMultitrack.h"

#include "engine/format/OvRawFile.h"
#include "engine/format/SampleRates.h"

#include <algorithm>

OvWaveMultitrack::OvWaveMultitrack(EngineHost &host, WaveService *waveService)
    : host_(host)
    , waveService_(waveService)
    , signature_(deriveSignature())
{
    // These four tables have no initialisers in the class, so they must be filled before Update
    // reads the record settings.
    playbackVolume_.fill(56);
    playbackPan_.fill(0);
    recordSetting_.fill(0);
    playbackSetting_.fill(0);
    // In these two tables -1 means chosen. Tracks 1 and 2 start armed, so the Update below gives
    // them as first and second record track. Gains and enables stay 0 until Setup or a setter
    // computes them.
    recordSetting_[0] = recordSetting_[1] = -1;
    playbackSetting_[0] = playbackSetting_[1] = -1;
    Update();
}

OvWaveMultitrack::~OvWaveMultitrack() = default;

void OvWaveMultitrack::setSampleRate(int32_t value)
{
    // An unsupported rate is replaced, not refused, so the caller gets no sign of it.
    sampleRate_ = isSampleRate(value) ? value : 32000;
}

void OvWaveMultitrack::setBlockSize(int32_t value)
{
    // Out-of-range values fall to 1 and are not clamped to the nearer limit: 9 gives 1, not 8.
    blockSize_ = (value < 1 || value > 8) ? 1 : value;
}

int32_t OvWaveMultitrack::TrackPlaybackVolume(int pTrackNo) const
{
    return isTrack(pTrackNo) ? playbackVolume_[entry(pTrackNo)] : 0;
}

void OvWaveMultitrack::setTrackPlaybackVolume(int pTrackNo, int32_t pVolume)
{
    if (!isTrack(pTrackNo)) {
        return;
    }
    playbackVolume_[entry(pTrackNo)] = pVolume;
    recomputeGains(pTrackNo);
}

int32_t OvWaveMultitrack::TrackPlaybackPan(int pTrackNo) const
{
    return isTrack(pTrackNo) ? playbackPan_[entry(pTrackNo)] : 0;
}

void OvWaveMultitrack::setTrackPlaybackPan(int pTrackNo, int32_t pPan)
{
    if (!isTrack(pTrackNo)) {
        return;
    }
    playbackPan_[entry(pTrackNo)] = pPan;
    recomputeGains(pTrackNo);
}

int32_t OvWaveMultitrack::TrackRecordSetting(int pTrackNo) const
{
    return isTrack(pTrackNo) ? recordSetting_[entry(pTrackNo)] : 0;
}

void OvWaveMultitrack::setTrackRecordSetting(int pTrackNo, int32_t vNewValue)
{
    if (!isTrack(pTrackNo)) {
        return;
    }
    // The playback enable follows only at the next Setup or gain change: a track chosen for
    // recording during a run keeps its place in the mix until then.
    recordSetting_[entry(pTrackNo)] = vNewValue;
    Update();
}

int32_t OvWaveMultitrack::TrackMonitorSetting(int pTrackNo) const
{
    return isTrack(pTrackNo) ? monitorSetting_[entry(pTrackNo)] : TrackMonitorOff;
}

void OvWaveMultitrack::setTrackMonitorSetting(int pTrackNo, int32_t value)
{
    if (!isTrack(pTrackNo)) {
        return;
    }
    monitorSetting_[entry(pTrackNo)] = value;
    mixValuesChanged();
}

int32_t OvWaveMultitrack::TrackPlaybackSetting(int pTrackNo) const
{
    return isTrack(pTrackNo) ? playbackSetting_[entry(pTrackNo)] : 0;
}

void OvWaveMultitrack::setTrackPlaybackSetting(int pTrackNo, int32_t vNewValue)
{
    if (!isTrack(pTrackNo)) {
        return;
    }
    playbackSetting_[entry(pTrackNo)] = vNewValue;
    // While the track is armed its enable stays 0, but the setting is kept and counts again once
    // the track is disarmed.
    AdjustDllArrays(pTrackNo);
    Update();
}

int16_t OvWaveMultitrack::TrackLeftAdjust(int pTrackNo) const
{
    return isTrack(pTrackNo) ? leftAdjust_[entry(pTrackNo)] : int16_t {0};
}

void OvWaveMultitrack::setTrackLeftAdjust(int pTrackNo, int16_t vNewValue)
{
    if (isTrack(pTrackNo)) {
        // Overrides the computed gain only until the next recomputeGains for this track, which
        // hands this value in as the previous gain.
        leftAdjust_[entry(pTrackNo)] = vNewValue;
        mixValuesChanged();
    }
}

int16_t OvWaveMultitrack::TrackRightAdjust(int pTrackNo) const
{
    return isTrack(pTrackNo) ? rightAdjust_[entry(pTrackNo)] : int16_t {0};
}

int16_t OvWaveMultitrack::monoGain(int pTrackNo) const
{
    return isTrack(pTrackNo) ? monoGain_[entry(pTrackNo)] : int16_t {0};
}

int32_t OvWaveMultitrack::playbackEnable(int pTrackNo) const
{
    return isTrack(pTrackNo) ? playbackEnable_[entry(pTrackNo)] : 0;
}

void OvWaveMultitrack::recomputeGains(int pTrackNo)
{
    // No range check here: callers must pass a track from 1 to 64, or the index leaves the tables.
    const size_t e = entry(pTrackNo);
    const TrackGains previous {leftAdjust_[e], rightAdjust_[e], monoGain_[e]};
    const TrackGains gains
        = computeTrackGains(noOfTracks_, playbackVolume_[e], playbackPan_[e], previous);
    leftAdjust_[e] = gains.left;
    rightAdjust_[e] = gains.right;
    monoGain_[e] = gains.mono;
    AdjustDllArrays(pTrackNo);
}

void OvWaveMultitrack::RecomputeTrackGains()
{
    // A track count read from a damaged header must not walk past the tables.
    const int last = std::min(noOfTracks_, MaxTrackEntries);
    for (int t = 1; t <= last; ++t) {
        recomputeGains(t);
    }
}

void OvWaveMultitrack::AdjustDllArrays(int pTrackNo)
{
    if (!isTrack(pTrackNo)) {
        return;
    }
    const size_t e = entry(pTrackNo);
    // Recording wins over playback: with both settings at -1 the enable is 0; with the record
    // setting at 0 it becomes -1.
    playbackEnable_[e] = recordSetting_[e] == -1 ? 0 : playbackSetting_[e];
    mixValuesChanged();
}

void OvWaveMultitrack::setClick(const ClickSettings &value)
{
    click_ = value;
    mixValuesChanged();
}

void OvWaveMultitrack::mixValuesChanged()
{
    // Null between runs, when there is nobody to tell.
    if (activeRun_ != nullptr) {
        activeRun_->mixValuesChanged();
    }
}

void OvWaveMultitrack::Update()
{
    // Cleared first so that a disarmed track does not linger; 0 means none.
    firstRecordTrack_ = 0;
    secondRecordTrack_ = 0;
    const int last = std::min(noOfTracks_, MaxTrackEntries);
    for (int t = 1; t <= last; ++t) {
        if (recordSetting_[entry(t)] != -1) {
            continue;
        }
        if (firstRecordTrack_ == 0) {
            firstRecordTrack_ = t;
            recordTrackCount_ = 1;
        } else {
            secondRecordTrack_ = t;
            recordTrackCount_ = 2;
            // Further armed tracks are ignored: with 3, 5 and 7 armed, the choice is 3 and 5.
            break;
        }
    }
}

void OvWaveMultitrack::Setup()
{
    RecomputeTrackGains();
    // Gains were computed only up to the track count, so this pass also refreshes the enables of
    // the entries beyond it.
    for (int t = 1; t <= MaxTrackEntries; ++t) {
        AdjustDllArrays(t);
    }
    waveCodec = 1;
}
