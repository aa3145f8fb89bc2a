#pragma once

#include <portaudio.h>

// PortAudio is usable while one of these lives: the constructor initialises the library and the
// destructor terminates it again. PortAudio counts its initialisations, so several owners may
// live at once. Every stream must be closed before its owner goes away.
class PortAudioLibrary
{
public:
    PortAudioLibrary();
    ~PortAudioLibrary();
    PortAudioLibrary(const PortAudioLibrary &) = delete;
    PortAudioLibrary &operator=(const PortAudioLibrary &) = delete;

    // False when initialisation failed (no sound system reachable, out of memory): then there
    // are no devices and nothing else may be called.
    bool isReady() const { return error_ == paNoError; }
    PaError error() const { return error_; }

private:
    PaError error_;
};
