#pragma once

#include <cstdint>
#include <span>
#include <string>

// The one step through which an import changes a recording: `samples` replace the bytes at
// `offset` of the open recording `fd`, or lengthen it when they run past its end. Whatever keeps
// a record of changes (to take them back) wraps this step, as it sees every byte before it goes.
// False, with the reason in `error`, when the write fails or falls short.
bool overwriteRecordingBytes(int fd, int64_t offset, std::span<const int16_t> samples,
                             std::string &error);
