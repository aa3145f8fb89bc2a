#include "wave/portaudio/SoundLibraryMessages.h"

#include "soundfile/LibraryMessages.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace {

extern "C" void ignoreAlsaMessage(const char *, int, const char *, int, const char *, ...) { }

extern "C" void ignoreJackMessage(const char *) { }

extern "C" void ignorePortAudioMessage(const char *) { }

} // namespace

// PortAudio's own diagnostics ("Expression '...' failed in '.../pa_linux_alsa.c'", written by
// its ALSA code from the stream's thread when a sound server goes away) have a print function
// of their own. Its setter is not in PortAudio's public header, and only its static library
// lets a program reach it, which is why the wave service links that one.
extern "C" void PaUtil_SetDebugPrintFunction(void (*print)(const char *));

void applySoundLibraryMessageChoice()
{
    const bool shown = libraryMessagesShown();
    // A null handler puts ALSA's own printing back; JACK has no such reset, so its messages are
    // only ever replaced, never restored.
    snd_lib_error_set_handler(shown ? nullptr : ignoreAlsaMessage);
    // A null function puts PortAudio's own printing back.
    PaUtil_SetDebugPrintFunction(shown ? nullptr : ignorePortAudioMessage);
    if (!shown) {
        jack_set_error_function(ignoreJackMessage);
        jack_set_info_function(ignoreJackMessage);
    }
}
