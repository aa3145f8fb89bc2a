#pragma once

#include "wave/WaveService.h"

#include <string>

// The words for a wave-service result code: the service's general and wave-specific errors,
// "Unknown MM Error!" for any other code.
std::string audioErrorText(MMRESULT rc);

// The whole message of a failed call: "Error In <fcnName>, rc= <rc>, MSG= <text>, LastDllError=
// <lastError in upper-case hex>, Source= <source>" and a line break. A code that is not negative
// gets a blank in front, as a sign would stand there.
std::string audioErrorMessage(MMRESULT rc, const std::string &fcnName, int lastError,
                              const std::string &source);

// The plain line above that message when a device went away while a run used it; activity
// names the run ("playback", "recording", "the overdub").
std::string deviceLostText(const std::string &activity);

// The plain line above that message when a device would not open because it is not there any
// more: `device` is "The output device" or "The input device", with its name and sound system
// where they are known.
std::string deviceGoneText(const std::string &device);
