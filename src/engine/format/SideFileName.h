#pragma once

#include <string>
#include <string_view>

// The name of a file kept beside a recording (its undo journal, its writer's lock): the
// recording's own name between prefix and suffix, in the recording's folder. A name that would
// not fit the file system's limit of 255 bytes keeps the recording's name only in part, followed
// by "~" and a digest of the whole name, so that every recording that can be named has its side
// files and two names never share them; names that fit are never changed.
std::string sideFileName(const std::string &recording, std::string_view prefix,
                         std::string_view suffix);
