#pragma once

// PortAudio and the libraries beneath it write their own diagnostics to standard error: ALSA on
// every device it cannot open while PortAudio looks at them all ("cannot find card '0'"), JACK
// when no JACK server runs, PortAudio's ALSA code when a stream's sound server goes away. On a
// working machine they are noise that buries the program's own messages, so they are kept quiet
// unless asked for (libraryMessagesShown(), beside the sound files' own). Called before PortAudio
// starts; the choice holds for the rest of the process, as the libraries keep one handler each.
void applySoundLibraryMessageChoice();

#include <pthread.h>

// For its lifetime, `thread` ends where it prints one of PortAudio's own messages: the one way to
// stop a stream's thread that spins on a failed check under a vanished server, which a cancel
// does not stop. Made around aborting a stream whose callbacks stopped, for that stream's thread.
class PrintingThreadEnds
{
public:
    explicit PrintingThreadEnds(pthread_t thread);
    ~PrintingThreadEnds();
    PrintingThreadEnds(const PrintingThreadEnds &) = delete;
    PrintingThreadEnds &operator=(const PrintingThreadEnds &) = delete;
};
