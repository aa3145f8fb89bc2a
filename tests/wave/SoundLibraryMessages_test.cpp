// The libraries beneath the real devices' backend (ALSA, JACK) write their own messages to
// standard error while PortAudio looks at the devices; the wave service keeps them off it unless
// TAMRIX_AUDIO_VERBOSE asks for them. Both programs create their service this way.

#include "StandardError.h"
#include "wave/WaveService.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

void lookAtTheDevices()
{
    const std::unique_ptr<WaveService> service = WaveService::create();
    service->waveInGetNumDevs();
    service->waveOutGetNumDevs();
}

TEST(SoundLibraryMessages, StayOffStandardErrorUnlessAskedFor)
{
    ::unsetenv("TAMRIX_AUDIO");
    // No JACK server can answer to this name, and none is started for it: JACK always has
    // something to say here, whatever sound hardware and servers the machine has.
    ::setenv("JACK_DEFAULT_SERVER", "tamrix-test-no-such-server", 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    // ALSA's JACK plugin names its client after the program and, past 31 characters, warns about
    // it with a print of its own that no handler reaches. The programs' names are short; this
    // test's is not.
    program_invocation_short_name = const_cast<char *>("tamrix");

    // Asked for first: JACK's own handler cannot be put back once replaced.
    ::setenv("TAMRIX_AUDIO_VERBOSE", "1", 1);
    EXPECT_NE(standardErrorOf(lookAtTheDevices), "") << "the libraries had nothing to say";

    for (const char *unasked : {"", "0"}) {
        SCOPED_TRACE(std::string("TAMRIX_AUDIO_VERBOSE='") + unasked + "'");
        ::setenv("TAMRIX_AUDIO_VERBOSE", unasked, 1);
        EXPECT_EQ(standardErrorOf(lookAtTheDevices), "");
    }
    ::unsetenv("TAMRIX_AUDIO_VERBOSE");
    EXPECT_EQ(standardErrorOf(lookAtTheDevices), "");
}

} // namespace
