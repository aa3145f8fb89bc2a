#pragma once

#include "wave/WaveFront.h"
#include "wave/virtual/VirtualCard.h"
#include "wave/virtual/VirtualConfig.h"
#include "wave/virtual/VirtualDriver.h"

#include <memory>

// The wave service on the virtual sound card (VirtualCard.h).
class VirtualWaveService : public WaveFront
{
public:
    explicit VirtualWaveService(const VirtualConfig &config,
                                VirtualDriver::Pacing pacing = VirtualDriver::Pacing::Clock);

    // A hand-driven card only: moves its clock on by `frames` frames at once.
    void advance(size_t frames) { card().advance(frames); }

    // Pulls the card out: open streams fail as a vanished device does (their queued headers
    // come back done, further writes, adds and starts answer MMSYSERR_NODRIVER), and the card
    // lists no devices any more.
    void unplug() { card().unplug(); }

private:
    VirtualCard &card() const { return static_cast<VirtualCard &>(backend()); }
};

std::unique_ptr<WaveService> createVirtualWaveService(bool withDevices);
