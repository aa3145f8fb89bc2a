#pragma once

#include <QStringList>

class QComboBox;

// The choices offered for a new recording. Each clears the list, adds its entries in order and
// selects the last, so a dialog that cannot find a stored default still offers the largest.

// "1" to "8" tracks.
void FillTrackCountList(QComboBox *list);
// The recording rates in Hz, lowest first.
QStringList sampleRateItems();
void FillSampleRateList(QComboBox *list);
