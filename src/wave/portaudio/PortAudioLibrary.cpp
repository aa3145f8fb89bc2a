#include "PortAudioLibrary.h"

PortAudioLibrary::PortAudioLibrary()
    : error_(Pa_Initialize())
{
}

PortAudioLibrary::~PortAudioLibrary()
{
    if (isReady())
        Pa_Terminate();
}
