/*
 * Chooses the mono or stereo merge and fetches the engine's gains on each call, so successive
 * passes of one mixdown may use different gains.
 */
#include "engine/runs/MixdownMix.h"

#include "engine/OvWaveMultitrack.h"
#include "samplelib/SampleLib.h"

bool mixForMixdown(const OvWaveMultitrack &engine, int16_t *mix, const int16_t *tracks, int32_t n,
                   const int32_t *enables, bool stereo)
{
    if (!stereo) {
        return samplelib::MergeOvWaveTracksIntoMono(
            mix, tracks, n, engine.FrameSize(), engine.monoGains(), enables, engine.NoOfTracks());
    }
    // n counts samples, not frames: 80000 gives 40000 stereo frames.
    return samplelib::MergeOvWaveTracksIntoStereo2(mix, tracks, n, engine.FrameSize(),
                                                   engine.leftGains(), engine.rightGains(), enables,
                                                   engine.NoOfTracks());
}
