#pragma once

#include <cstddef>

// What hears an input stream's frames as they come in, apart from the headers: the monitor that
// plays them back through the output. An InputQueue that carries one hands it every period it
// captures, started or not.
//
// Threading: made and kept alive by the engine's thread until the input handle is closed or the
// tap is taken off (WaveService::setInputTap with null); captured() comes from the audio thread
// and takes no lock, allocates nothing and never waits.
class InputTap
{
public:
    virtual ~InputTap() = default;

    // `frames` frames of the stream's format at `in`.
    virtual void captured(const unsigned char *in, size_t frames) noexcept = 0;
};
