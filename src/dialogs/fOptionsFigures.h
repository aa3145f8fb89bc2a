#pragma once

#include <QString>
#include <optional>

class QComboBox;

// The Performance page's arithmetic: which block sizes a buffer count allows, what the duration
// box accepts, and the two figures derived from the buffer settings.

// Clears the list and offers "1" and every number from 2 to 8 that divides noOfBuffers, in
// ascending order, leaving no item selected (the caller selects the stored block size, if it is
// there at all).
void FillBlockSizeList(QComboBox *list, int noOfBuffers);

// The seconds typed into the duration box when they are a plain decimal number (digits with at
// most one point, blanks around it allowed) from 0.1 to 16 inclusive, compared in single
// precision; nothing otherwise.
std::optional<float> acceptedTimeSlice(const QString &text);

// Physical buffers per second as "#0.0#": one or two decimals, "4.0", "2.67". Empty when there is
// no figure to show (a duration of 0, a result that is not finite).
QString buffersPerSecondText(int noOfBuffers, float timeSlice);

// The buffer memory in kilobytes, counted as two bytes per frame (one 16-bit channel), as a whole
// number with thousands separators ("125", "1,378"); empty for zero and for a figure too large to
// be meant.
QString overallBufferSizeText(float timeSlice, int sampleRate);
