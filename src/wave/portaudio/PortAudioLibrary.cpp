#include "wave/portaudio/PortAudioLibrary.h"

#include "wave/portaudio/SoundLibraryMessages.h"

namespace {

// The libraries' messages are decided before PortAudio first looks at the devices, which is
// when most of them are written.
PaError initialise()
{
    applySoundLibraryMessageChoice();
    return Pa_Initialize();
}

} // namespace

PortAudioLibrary::PortAudioLibrary()
    : error_(initialise())
{
}

PortAudioLibrary::~PortAudioLibrary()
{
    if (isReady())
        Pa_Terminate();
}
