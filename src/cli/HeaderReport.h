#pragma once

#include <ostream>
#include <string>

class OvWaveMultitrack;

// The header of a loaded recording as `info` prints it: shape, length, texts, date, protection,
// modes, marks, and a table of every track's mixer and selector settings.
void writeHeaderReport(OvWaveMultitrack &recording, std::ostream &out);

// A header date (days since 30 December 1899, the fraction the time of day) as
// "YYYY-MM-DD HH:MM:SS", or "unknown" for 0, the date of a header that has none.
std::string formatDateSerial(double serial);
