/*
 * Builds the wave service around a virtual card, either set up from the environment or, when no
 * devices are wanted, with both directions turned off.
 */
#include "wave/virtual/VirtualWaveService.h"

#include <iostream>

VirtualWaveService::VirtualWaveService(const VirtualConfig &config, VirtualDriver::Pacing pacing)
    : WaveFront(std::make_unique<VirtualCard>(config, pacing))
{
}

std::unique_ptr<WaveService> createVirtualWaveService(bool withDevices)
{
    VirtualConfig config;
    if (withDevices) {
        config = VirtualConfig::fromEnvironment(std::cerr);
    } else {
        // Both are cleared without reading the environment, so variables set there have no effect
        // here.
        config.hasInput = false;
        config.hasOutput = false;
    }
    return std::make_unique<VirtualWaveService>(config);
}
