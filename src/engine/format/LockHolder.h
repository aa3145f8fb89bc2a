#pragma once

#include <string>
#include <sys/types.h>

// Who holds an advisory lock (flock) on the file of that device and inode: "tamrix-cli (process
// 1234)", or empty when it cannot be told.
std::string lockHolderOf(dev_t device, ino_t inode);
