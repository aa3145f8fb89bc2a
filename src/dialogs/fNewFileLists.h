#pragma once

class QComboBox;

// The choices offered for a new recording. Each clears the list, adds its entries in order and
// selects the last, so a dialog that cannot find a stored default still offers the largest.

// "1" to "8" tracks.
void FillTrackCountList(QComboBox *list);
// "11025", "22050", "32000" and "44100" Hz.
void FillSampleRateList(QComboBox *list);
