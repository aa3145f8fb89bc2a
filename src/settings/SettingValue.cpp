/*
 * Converts setting values to and from their stored text. The parsers return nothing on failure, so
 * a caller can tell unusable text from a genuine 0 or false and supply its own default.
 */
#include "settings/SettingValue.h"

#include <array>
#include <charconv>
#include <cmath>

std::optional<int> parseInt(QStringView text)
{
    bool ok = false;
    // Text such as "2.5", or a number too large for an int, fails as a whole instead of being cut
    // short.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<float> parseFloat(QStringView text)
{
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<bool> parseBool(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    if (trimmed.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    // NaN compares unequal to zero and would otherwise count as true.
    if (!ok || std::isnan(number))
        return std::nullopt;
    // Read as a double so that "0.0" is false and "0.5" is true.
    return number != 0.0;
}

QString formatInt(int value)
{
    return QString::number(value);
}

QString formatFloat(float value)
{
    // Fixed notation keeps the stored text readable ("0.25", "2", never "2.5e-01"); with no
    // precision given, to_chars picks the shortest digits that read back as the same float.
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    // Nine significant digits are enough to restore any single-precision value.
    if (result.ec != std::errc())
        return QString::number(double(value), 'g', 9);
    // to_chars writes no terminator; the length comes from the end pointer it returns.
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

QString formatBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
