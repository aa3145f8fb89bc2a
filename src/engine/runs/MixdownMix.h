#pragma once

#include <cstdint>

class OvWaveMultitrack;

// The mixdown's mix: n samples of mix from frames of track data (frameSize samples each), the
// tracks `enables` sets taking part with the engine's gains as they are now: with stereo, n / 2
// frames with the left and right gains, left first; else n frames with the mono gains. A bounce
// into tracks mixes through here too, so that it equals the mixdown sample for sample. False when
// the mix raised an error.
bool mixForMixdown(const OvWaveMultitrack &engine, int16_t *mix, const int16_t *tracks, int32_t n,
                   const int32_t *enables, bool stereo);
