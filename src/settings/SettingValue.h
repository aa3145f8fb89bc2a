#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The text forms of setting values. Integers are plain decimals, the time slice the shortest
// decimal that reads back as the same single-precision value, booleans "True" or "False".
// Parsers accept blanks around the value and return nothing for text that is not of their form.

std::optional<int> parseInt(QStringView text);
// Finite values only: "inf" or "nan" in the store is as unusable as garbage.
std::optional<float> parseFloat(QStringView text);
// "True" or "False" in any letter case, or a number (non-zero is true).
std::optional<bool> parseBool(QStringView text);

QString formatInt(int value);
QString formatFloat(float value);
QString formatBool(bool value);
