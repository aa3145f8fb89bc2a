#pragma once

#include <string>

// A file written under a hidden name beside its target (".NAME.PID-N.part") and renamed over the
// target once complete, so that the rename stays on one file system and a failed write leaves
// the target as it was.
//
// Creates such a file (O_EXCL, the umask applies) and returns its descriptor, or -1 with the
// system's reason in `error`. The parts that earlier runs for the same target left behind when they
// were killed, whose process is gone, are removed first.
int createPartFile(const std::string &target, std::string &partPath, std::string &error);

// Removes the parts of `target` left by processes that no longer run; a part of a process that
// still runs (this one included) may be in use and stays.
void removeStaleParts(const std::string &target);
