#pragma once

#include "wave/WaveService.h"

#include <memory>

// The wave service on a PipeWire server's devices; nothing when no server answers.
std::unique_ptr<WaveService> createPipeWireWaveService();
