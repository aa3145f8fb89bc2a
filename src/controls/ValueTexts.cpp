/*
 * Converts raw fader, pan and peak values to decibels or words, and fader decibels back to a raw
 * value. Silence is caught before each logarithm, which has no finite value at zero.
 */
#include "controls/ValueTexts.h"

#include <algorithm>
#include <cmath>

namespace ValueTexts {

namespace {

double tenths(double decibels)
{
    return std::round(decibels * 10.0) / 10.0;
}

} // namespace

double faderDecibels(int volume)
{
    if (volume >= faderSilent) {
        return silentDecibels;
    }
    const double level = double(faderSilent - std::max(volume, 0)) / faderSilent;
    return 20.0 * std::log10(level);
}

int faderVolume(double decibels)
{
    // The quietest audible step, 255, is about -48.2 dB; anything from half a decibel below that
    // counts as silence.
    if (decibels <= faderDecibels(faderSilent - 1) - 0.5) {
        return faderSilent;
    }
    // Levels above 0 dB count as full. For -6 the gain is 0.501, and 256 * 0.499 rounds to 128.
    const double level = std::pow(10.0, std::min(decibels, 0.0) / 20.0);
    return std::clamp(int(std::lround(faderSilent * (1.0 - level))), 0, faderSilent);
}

QString faderText(int volume)
{
    return volume >= faderSilent ? QStringLiteral("silent") : decibelText(faderDecibels(volume));
}

QString panText(int pan)
{
    if (pan == 0) {
        return QStringLiteral("centre");
    }
    return (pan < 0 ? QStringLiteral("left ") : QStringLiteral("right "))
        + QString::number(std::abs(pan));
}

double peakDecibels(int value, int fullScale)
{
    if (value <= 0 || fullScale <= 0) {
        return silentDecibels;
    }
    // Values over full scale count as full, so the result is never above 0; half of full scale
    // gives about -6.
    return 20.0 * std::log10(double(std::min(value, fullScale)) / fullScale);
}

QString peakText(int value, int fullScale)
{
    return value <= 0 ? QStringLiteral("silent") : decibelText(peakDecibels(value, fullScale));
}

QString decibelText(double decibels)
{
    const double shown = tenths(decibels);
    QString number = QString::number(std::abs(shown), 'f', 1);
    if (number.endsWith(QLatin1String(".0"))) {
        number.chop(2);
    }
    // The sign is judged after rounding, so a fader at 1, about -0.03 dB, reads "0 dB" without a
    // minus.
    return (shown < 0 ? QStringLiteral("\u2212") : QString()) + number + QStringLiteral(" dB");
}

} // namespace ValueTexts
