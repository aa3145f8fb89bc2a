#pragma once

#include <optional>
#include <string>

// Why a file is not a usable recording, in words, or nothing when its header passes. The engine's
// own check only answers yes or no; this looks at the same rules, in the same order, to name the
// first one the file breaks.
std::optional<std::string> headerProblem(const std::string &path);
