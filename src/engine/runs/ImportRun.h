#pragma once

#include <cstdint>
#include <string>

class OvWaveMultitrack;

// A sound file and the place in the recording it goes to.
struct SoundImport
{
    std::string soundPath;
    int track = 1; // the first track it goes into, from 1
    int64_t atFrame = 1; // the first frame it goes into, from 1
    bool mixToMono = false; // a source of several channels goes into `track` alone
};

// Puts a sound file into the engine's recording (RecordingFileName): a mono source, or any source
// mixed to mono, into `track`; a stereo source into `track` and the one after it, which must
// exist. The sound is brought to the recording's rate and to 16 bits on the way (see
// SoundFileReader). Every other track keeps its samples; a sound that runs past the end of the
// recording lengthens it by whole frames in which the other tracks are silent.
//
// The whole source is read before the recording is touched, so a source that is unreadable, of
// an unknown type, truncated or lying about its length leaves the recording as it was. It is held
// converted in a file of no name beside the recording, so an import of any length takes a few
// megabytes of memory (and the room of the converted sound on the disk meanwhile). False,
// with a message through the host naming the file and the reason, when the import is refused
// (a protected recording, no such track) or fails; the progress observer, when set, follows the
// reading and the writing. Runs on the engine thread, between runs.
bool ImportSound(OvWaveMultitrack &engine, const SoundImport &import);
