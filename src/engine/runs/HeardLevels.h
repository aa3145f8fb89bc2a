#pragma once

#include "engine/BufferGeometry.h"
#include "wave/SpscRing.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The playback meters' values of one stretch of sound, stamped with the frame of the recording
// (counted from 1) that the stretch begins at: the meters show it once that frame is heard, not
// when it was mixed, which may be the whole read-ahead earlier.
struct LevelStamp
{
    int64_t frame = 0;
    std::array<int32_t, MaxTracks> peaks {}; // track 1 first, 0..32767
    uint32_t clipped = 0; // bit t - 1: track t clipped in the stretch
};

// The stamped levels on their way from where the sound is mixed to the meters. One producer
// thread pushes (the run's, or the audio thread of a mix made as the device asks for it: the push
// takes no lock and allocates nothing); the engine's thread takes them as their frames are heard.
class HeardLevels
{
public:
    // Stretches in flight at most: a ring of buffers read ahead, or every period of a device's
    // latency at 10 ms a period for more than 10 s.
    static constexpr size_t Capacity = 1024;

    HeardLevels()
        : ring_(Capacity)
    {
    }

    // Producer. False, the levels dropped, when the ring is full.
    bool push(const LevelStamp &levels) noexcept { return ring_.push(levels); }

    // Engine thread: the levels of every stretch whose first frame lies before `heard` (the frame
    // being heard now), so has been heard, gathered into one: each track's highest peak and any
    // clip. False when none came due.
    bool due(int64_t heard, LevelStamp &levels) noexcept;

private:
    SpscRing<LevelStamp> ring_;
};
