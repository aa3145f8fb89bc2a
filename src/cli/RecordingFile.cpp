/*
 * Brings a recording and its tempo into an engine object for the commands. loadRecording goes
 * first, since it sets the file name that loadTempo uses to find the tempo. A bad recording ends
 * in a throw, a bad tempo only in a message.
 */
#include "cli/RecordingFile.h"

#include "cli/CliError.h"
#include "cli/TerminalText.h"
#include "engine/OvWaveMultitrack.h"
#include "engine/format/HeaderProblem.h"
#include "engine/format/RecordingTempo.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/stat.h>

void requireRegularFile(const std::string &path)
{
    struct stat status = {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &status) != 0) {
        throw failure(path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        throw failure(path + " is a directory, not a recording");
    }
    if (!S_ISREG(status.st_mode)) {
        throw failure(path + " is not a regular file");
    }
}

void loadRecording(OvWaveMultitrack &recording, const std::string &path)
{
    requireRegularFile(path);
    // ValidateHeader and LoadWaveFileHeader take no path, so the name must be set before them.
    recording.setRecordingFileName(path);
    int32_t tracks = 0;
    if (!recording.ValidateHeader(tracks)) {
        const std::string reason = headerProblem(path).value_or("its header is not acceptable");
        throw failure(path + " is not a usable recording: " + reason);
    }
    if (!recording.LoadWaveFileHeader()) {
        throw failure(path + ": its header cannot be read: " + std::strerror(errno));
    }
}

void loadTempo(OvWaveMultitrack &recording)
{
    const TempoRead read = readTempo(recording.RecordingFileName());
    if (read.problem) {
        std::cerr << "tamrix-cli: " << terminalSafe(*read.problem) << std::endl;
    }
    // Set even when nothing was read, so no earlier tempo stays in the object.
    recording.setRecordingTempo(read.tempo);
}
