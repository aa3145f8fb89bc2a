#pragma once

#include <string>

class OvWaveMultitrack;
class SettingsStore;
struct TakeReport;

// The shift an overdub's take was lined up by, less the calibrated delay in it, kept in the store
// for each pair of devices and rate: a later take whose device clocks cannot be trusted uses it,
// with the calibrated delay of that take (OvWaveMultitrack's StoredShiftFrames). Both look the
// devices up by name, which outlives their numbering.
void restoreTakeShift(OvWaveMultitrack &recording, const SettingsStore &store);
// After an overdub: keeps the shift its clocks gave, if they gave one.
void keepTakeShift(const OvWaveMultitrack &recording, SettingsStore &store);

// What went wrong in a take, in the words the user sees, starting with "; "; empty when nothing
// did.
std::string takeTroubleText(const TakeReport &report);
// Only whether the take may be out of step, and where its input went in twice or was left out,
// likewise.
std::string takeOutOfStepText(const TakeReport &report);
