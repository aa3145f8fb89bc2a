#pragma once

#include <string>

class OvWaveMultitrack;

// Makes sure path names a regular file (opening a pipe or a device would block or read endless
// data) and throws a failure saying what it is otherwise.
void requireRegularFile(const std::string &path);

// Names path in the engine object, checks its header and loads it, as the program's Open does.
// Throws a failure with the reason when the file is not a usable recording.
void loadRecording(OvWaveMultitrack &recording, const std::string &path);

// The recording's tempo from the file beside it; a damaged one is reported on the error stream
// and the recording goes on without a tempo.
void loadTempo(OvWaveMultitrack &recording);
