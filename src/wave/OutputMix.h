#pragma once

#include <cstddef>
#include <cstdint>

// What an output stream's headers hold when they are not the device's frames yet: the frames of
// the tracks, to be mixed on the audio thread as late as the device allows, with the values of
// that moment. An OutputQueue that carries one hands every stretch of header frames to mix()
// in the period that plays them, and the whole period to finishPeriod() once it is filled.
//
// Threading: the engine's thread makes it and keeps it alive until the output handle is closed
// or the mix is taken off (WaveService::setOutputMix with null); every other call comes from the
// audio thread, which takes no lock, allocates nothing and never waits in them.
class OutputMix
{
public:
    virtual ~OutputMix() = default;

    // Bytes of one frame as the headers hold it.
    virtual size_t sourceFrameBytes() const noexcept = 0;
    // Mixes `frames` header frames at `source` into as many device frames at `out`.
    virtual void mix(const unsigned char *source, unsigned char *out, size_t frames) noexcept = 0;
    // Before any header frame of the period: how many of its first `frames` device frames at
    // `out` the mix sounds itself, with no header played (a count-in before the first header);
    // the headers go on after them. 0 for a mix that has none.
    virtual size_t leadIn(unsigned char *out, size_t frames) noexcept
    {
        (void)out;
        (void)frames;
        return 0;
    }
    // The period's `frames` device frames at `out` are filled (lead-in first, then header frames,
    // silence after); `firstFrame` counts the stream's frames before it. A mix may add to them (the
    // monitored input); it returns how many frames from the period's start it sounded so.
    virtual size_t finishPeriod(unsigned char *out, size_t frames, uint64_t firstFrame) noexcept
    {
        (void)out;
        (void)frames;
        (void)firstFrame;
        return 0;
    }
};
