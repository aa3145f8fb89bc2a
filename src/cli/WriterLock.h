#pragma once

#include "engine/format/RecordingLock.h"

#include <memory>
#include <string>

// The writer's lock on a recording for a command that changes it, taken before the command reads
// anything it will write back; what a killed writer left in the undo journal is finished then, and
// said on standard output. Throws a failure naming the holder when another program writes it.
std::unique_ptr<RecordingLock> lockForWriting(const std::string &path);

// The writer's lock on the name of a recording about to be made, taken before its file is: a
// writer still at work on a removed recording of that name keeps it. Throws a failure naming the
// holder.
std::unique_ptr<RecordingLock> lockNewName(const std::string &path);
