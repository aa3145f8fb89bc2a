#pragma once

#include "engine/RecordingLock.h"

#include <memory>
#include <string>

// The writer's lock on a recording for a command that changes it, taken before the command reads
// anything it will write back; what a killed writer left in the undo journal is finished then, and
// said on standard output. Throws a failure naming the holder when another program writes it.
std::unique_ptr<RecordingLock> lockForWriting(const std::string &path);
