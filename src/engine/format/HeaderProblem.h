#pragma once

#include <optional>
#include <string>

struct WaveFileHeader;

// Why a file is not a usable recording, in words, or nothing when its header passes.
std::optional<std::string> headerProblem(const std::string &path);

// The rules a header read whole must keep, in words, the first one it breaks; nothing when it
// keeps them all. The engine's own check asks the same and only wants yes or no.
std::optional<std::string> headerFieldProblem(const WaveFileHeader &header);
