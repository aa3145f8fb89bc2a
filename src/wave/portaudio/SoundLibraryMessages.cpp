#include "wave/portaudio/SoundLibraryMessages.h"

#include "soundfile/LibraryMessages.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string_view>

namespace {

extern "C" void ignoreAlsaMessage(const char *, int, const char *, int, const char *, ...) { }

extern "C" void ignoreJackMessage(const char *) { }

std::atomic<bool> portAudioMessagesShown {false};
std::atomic<size_t> lastPortAudioMessage {0};
std::atomic<bool> endingPrinter {false};
std::atomic<pthread_t> printerToEnd {};

// PortAudio's ALSA code, under a sound server that went away, can loop on one failed check
// without ever waiting, printing the same line millions of times, and ignores the cancel that
// aborting its stream sends. The line it prints is the one place that loop passes through: while
// a stalled stream is being aborted, that stream's thread, printing here, ends here, running its
// cleanup as a cancel would. Shown, a line that repeats the one before it is
// left out, so what reaches the terminal stays bounded.
extern "C" void portAudioMessage(const char *text)
{
    if (endingPrinter.load() && pthread_equal(printerToEnd.load(), pthread_self()))
        pthread_exit(nullptr);
    if (!portAudioMessagesShown.load(std::memory_order_relaxed) || text == nullptr)
        return;
    const size_t hash = std::hash<std::string_view> {}(text);
    if (lastPortAudioMessage.exchange(hash, std::memory_order_relaxed) != hash)
        std::fputs(text, stderr);
}

} // namespace

// PortAudio's own diagnostics ("Expression '...' failed in '.../pa_linux_alsa.c'", written by
// its ALSA code from the stream's thread when a sound server goes away) have a print function
// of their own. Its setter is not in PortAudio's public header, and only its static library
// lets a program reach it, which is why the wave service links that one.
extern "C" void PaUtil_SetDebugPrintFunction(void (*print)(const char *));

PrintingThreadEnds::PrintingThreadEnds(pthread_t thread)
{
    printerToEnd.store(thread);
    endingPrinter.store(true);
}

PrintingThreadEnds::~PrintingThreadEnds()
{
    endingPrinter.store(false);
}

void applySoundLibraryMessageChoice()
{
    const bool shown = libraryMessagesShown();
    // A null handler puts ALSA's own printing back; JACK has no such reset, so its messages are
    // only ever replaced, never restored.
    snd_lib_error_set_handler(shown ? nullptr : ignoreAlsaMessage);
    portAudioMessagesShown.store(shown);
    PaUtil_SetDebugPrintFunction(portAudioMessage);
    if (!shown) {
        jack_set_error_function(ignoreJackMessage);
        jack_set_info_function(ignoreJackMessage);
    }
}
