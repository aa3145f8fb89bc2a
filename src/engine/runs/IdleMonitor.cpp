/*
 * Plays the record tracks' input by linking an input tap, a LiveMonitor and a LateMix that the
 * output draws on. follow() drives it all: depending on the settings it opens, rebuilds,
 * republishes or closes. The input and the mix hold plain pointers to the monitor, so they must
 * let go of it, or the output must be closed, before it is freed.
 */
#include "engine/runs/IdleMonitor.h"

#include "engine/BufferGeometry.h"
#include "engine/EngineHost.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/runs/LateMix.h"
#include "engine/runs/LiveMonitor.h"

IdleMonitor::IdleMonitor(OvWaveMultitrack &engine)
    : e_(engine)
    , output_(engine.waveService())
{
}

IdleMonitor::~IdleMonitor()
{
    // No input is at hand here to untap, so close() has to run first while a monitor is tapped.
    output_.close();
}

bool IdleMonitor::wanted(const OvWaveMultitrack &engine, bool armed)
{
    for (const int track : {engine.firstRecordTrack(), engine.secondRecordTrack()}) {
        const int32_t setting
            = track >= 1 ? engine.TrackMonitorSetting(track) : OvWaveMultitrack::TrackMonitorOff;
        if (setting == OvWaveMultitrack::TrackMonitorOn
            || (armed && setting == OvWaveMultitrack::TrackMonitorAutomatic)) {
            return true;
        }
    }
    return false;
}

bool IdleMonitor::heard(int track, bool armed) const
{
    // Track 0 stands for no track and must not match a record track that is unset.
    return track >= 1 && (track == e_.firstRecordTrack() || track == e_.secondRecordTrack())
        && (e_.TrackMonitorSetting(track) == OvWaveMultitrack::TrackMonitorOn
            || (armed && e_.TrackMonitorSetting(track) == OvWaveMultitrack::TrackMonitorAutomatic));
}

void IdleMonitor::follow(InputDevice &input, int channels, int inputDeviceId, bool armed)
{
    if (!wanted(e_, armed)) {
        close(input);
        // Once nothing is wanted, a later request may try the output, and tell a reason, again.
        told_ = false;
        return;
    }
    const int first = e_.firstRecordTrack();
    const int second = channels == 2 && e_.recordTrackCount() == 2 ? e_.secondRecordTrack() : 0;
    // With the same tracks and channels only values can differ, so the running monitor is kept.
    if (monitor_ && first == first_ && second == second_ && channels == channels_) {
        publish(armed);
        return;
    }
    // Other tracks hear the input now: a monitor of their own, on the output already open.
    if (monitor_) {
        input.setTap(nullptr);
        mix_->setMonitor(nullptr);
        monitor_.reset();
    }
    if (!output_.isOpen() && !open(inputDeviceId)) {
        return;
    }
    auto monitor = std::make_unique<LiveMonitor>(e_.leftGains(), e_.rightGains(), e_.monoGains(),
                                                 channels, first, second);
    // Published before the tap is set, so the monitor starts with the right tracks heard.
    monitor->publish(heard(first, armed), heard(second, armed));
    // On failure the new monitor is freed here and the output stays open; the next call retries
    // just the tap.
    if (!input.setTap(monitor.get())) {
        return;
    }
    monitor_ = std::move(monitor);
    mix_->setMonitor(monitor_.get());
    channels_ = channels;
    first_ = first;
    second_ = second;
}

bool IdleMonitor::open(int inputDeviceId)
{
    WaveService *service = e_.waveService();
    if (told_ || service == nullptr) {
        return false;
    }
    if (service->inputDeviceDetails(inputDeviceId).hearsOutput) {
        e_.host().remark(monitorWouldFeedBack);
        told_ = true;
        return false;
    }
    const WAVEFORMATEX format
        = pcm16Format(deviceChannelsForMode(e_.PlaybackMode()), e_.SampleRate());
    if (output_.open(e_.WaveOutDeviceId(), format) != MMSYSERR_NOERROR) {
        e_.host().remark(monitorNeedsFullDuplex);
        told_ = true;
        return false;
    }
    // The tracks' frames play nowhere here: no track is enabled, the monitor is all it adds.
    const LateMix::Tables tables {e_.leftGains(), e_.rightGains(), e_.monoGains(), nullptr};
    auto mix = std::make_unique<LateMix>(tables, e_.NoOfTracks(), e_.FrameSize(),
                                         e_.PlaybackMode() == 2);
    // The mix dies on return if refused, so the output is closed before that.
    if (!output_.setMix(mix.get())) {
        output_.close();
        return false;
    }
    mix_ = std::move(mix);
    return true;
}

void IdleMonitor::publish(bool armed)
{
    if (monitor_) {
        monitor_->publish(heard(first_, armed), heard(second_, armed));
    }
}

void IdleMonitor::close(InputDevice &input)
{
    if (monitor_) {
        input.setTap(nullptr);
    }
    // The output stops before the monitor and mix it draws on are freed.
    if (output_.isOpen()) {
        output_.reset();
        output_.close();
    }
    monitor_.reset();
    mix_.reset();
    first_ = second_ = channels_ = 0;
}
