#pragma once

#include <QString>

// The values of the track controls and meters as a person reads them aloud: levels in decibels
// ("−6 dB", "silent"), pan positions by side ("left 10", "centre", "right 32"). Screen readers
// get these in place of the raw numbers, which run the wrong way (a fader's 0 is full level).
namespace ValueTexts {

// A fader at 0 plays at full level and at 256 not at all; between, the gain falls linearly.
constexpr int faderSilent = 256;
// The decibels that stand for silence where a number is needed: below every audible fader step.
constexpr double silentDecibels = -100.0;

// The fader's gain in decibels (0 at full level), or silentDecibels at silence.
double faderDecibels(int volume);
// The fader value whose gain is nearest to `decibels`: the inverse of faderDecibels.
int faderVolume(double decibels);
QString faderText(int volume);

// -32 is full left, 0 the centre, +32 full right.
QString panText(int pan);

// A peak sample level against full scale, in decibels, or silentDecibels for 0.
double peakDecibels(int value, int fullScale);
QString peakText(int value, int fullScale);

// Decibels rounded to a tenth, with a true minus sign and no ".0" ("−6 dB", "−0.3 dB", "0 dB").
QString decibelText(double decibels);

} // namespace ValueTexts
