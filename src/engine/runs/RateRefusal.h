#pragma once

#include "wave/WaveService.h"

#include <string>

class OvWaveMultitrack;

enum class OpenedFor { Input, Output };

// Why a device refused a run's rate, for a device that runs at one rate only (a sound server
// such as a JACK server): the message names both rates. Empty when the device did not tell its
// rate or runs at `rate` after all, so that the failure lies elsewhere.
std::string rateRefusal(WaveService *service, OpenedFor direction, int deviceId, uint32_t rate);

// The result of a run's open, reported to the user: a format refused for its rate by a device
// that runs at another one says so with both rates, any other failure goes through
// AudioErrorHandler under fcnName. True when the device opened.
bool reportRunOpen(OvWaveMultitrack &engine, MMRESULT rc, OpenedFor direction, int deviceId,
                   const WAVEFORMATEX &format, const std::string &fcnName);
