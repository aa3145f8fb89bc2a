#pragma once

#include "engine/runs/RunDevices.h"

#include <memory>

class LateMix;
class LiveMonitor;
class OvWaveMultitrack;

// The record tracks' input heard through the output while no run goes on (REC armed, or a track
// whose monitor is on), beside the input the window holds open for its meters: an output of its
// own, mixed late, that plays nothing but the monitored input with the tracks' fader and pan.
//
// Engine thread. Its output is opened only while a record track is to be heard and closed when
// none is, or before a run takes the devices; a card that cannot open the output beside the input
// (half duplex) and an input that hears the output (a loopback) are told once, as a take tells
// them, and not heard.
class IdleMonitor
{
public:
    explicit IdleMonitor(OvWaveMultitrack &engine);
    ~IdleMonitor();
    IdleMonitor(const IdleMonitor &) = delete;
    IdleMonitor &operator=(const IdleMonitor &) = delete;

    // Whether a record track is to be heard now: its monitor on, or automatic while `armed`.
    static bool wanted(const OvWaveMultitrack &engine, bool armed);

    // Follows the engine's record tracks, their monitors, gains and pans as they are now: opens
    // the output and taps `input` (open, of `channels` channels, device `inputDeviceId`) when a
    // record track is to be heard, closes it when none is. The input must stay open until close().
    void follow(InputDevice &input, int channels, int inputDeviceId, bool armed);
    // Takes the tap off `input` and closes the output. Nothing is told.
    void close(InputDevice &input);
    // The values heard (gains, pans, the tracks heard) as the engine has them now.
    void publish(bool armed);
    bool isOpen() const { return output_.isOpen(); }

private:
    bool open(int inputDeviceId);
    bool heard(int track, bool armed) const;

    OvWaveMultitrack &e_;
    std::unique_ptr<LateMix> mix_;
    std::unique_ptr<LiveMonitor> monitor_;
    int channels_ = 0;
    int first_ = 0; // the tracks the monitor hears the input's channels on
    int second_ = 0;
    bool told_ = false; // the reason it cannot be heard was told
    // Last, so that it closes before the mix and the monitor go.
    OutputDevice output_;
};
