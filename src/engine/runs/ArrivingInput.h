#pragma once

#include "wave/WaveService.h"

#include <cstdint>

class OvWaveMultitrack;

// The input on the record tracks' meters as the device brings it: each look measures what has
// come into the header the device fills since the last look, so the meters follow the input
// period by period instead of a whole header (a quarter of a second at the default buffering)
// late. The device writes a header's bytes before it counts them, so what is counted can be read.
//
// Engine thread. Shows on the engine's oChannelMeter, when there is one.
class ArrivingInput
{
public:
    explicit ArrivingInput(const OvWaveMultitrack &engine);

    // Interleaved channels of the input's frames (1 or 2).
    void setChannels(int32_t channels) { channels_ = channels; }
    // `header` is the one the device fills now, or has just given back; null when none is held.
    void look(const WAVEHDR *header);
    // `header` is back and is being stored: what of it no look took yet is shown, and the next
    // header starts afresh.
    void finish(const WAVEHDR &header);

private:
    const OvWaveMultitrack &e_;
    int32_t channels_ = 1;
    const WAVEHDR *header_ = nullptr;
    uint32_t measured_ = 0; // bytes of header_ already shown
};
