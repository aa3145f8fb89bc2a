#include "dialogs/fNewFileNames.h"

#include <QLocale>

#include <cmath>

namespace {

constexpr int backspace = 8;
constexpr int enter = 13;
constexpr int secondsPerDay = 24 * 60 * 60;

bool isCapital(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isSmall(QChar c)
{
    return c >= QLatin1Char('a') && c <= QLatin1Char('z');
}

bool isTitleCharacter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '
        || c == backspace || c == enter;
}

} // namespace

QString FilenameFromTitle(const QString &title)
{
    QString name;
    // The character before this one as far as capitals go: a space starts a word, a letter
    // continues one, and anything else (a null marker) continues without a capital.
    QChar marker = QLatin1Char(' ');
    for (const QChar c : title) {
        if (c == QLatin1Char(' ')) {
            marker = c;
        } else if (isCapital(c)) {
            name += c;
            marker = c;
        } else if (isSmall(c)) {
            name += marker == QLatin1Char(' ') ? c.toUpper() : c;
            marker = c;
        } else {
            marker = QChar();
        }
    }
    return name.trimmed();
}

int FilterTitleKey(int keyAscii)
{
    return isTitleCharacter(keyAscii) ? keyAscii : 0;
}

int FilterFilenameKey(int keyAscii)
{
    return isTitleCharacter(keyAscii) || keyAscii == '.' ? keyAscii : 0;
}

QDateTime DateTimeFromSerial(double serial)
{
    auto days = static_cast<qint64>(std::trunc(serial));
    // Whole seconds, as the dates are shown; a time that rounds up to midnight is the next day.
    auto seconds
        = static_cast<int>(std::lround(std::fabs(serial - std::trunc(serial)) * secondsPerDay));
    if (seconds == secondsPerDay) {
        ++days;
        seconds = 0;
    }
    // Built from the wall-clock time rather than by adding seconds to midnight, which would be
    // an hour out on the days the clocks change.
    return QDateTime(QDate(1899, 12, 30).addDays(days), QTime(0, 0).addSecs(seconds));
}

QString DateTextFromSerial(double serial)
{
    return QLocale().toString(DateTimeFromSerial(serial), QLocale::ShortFormat);
}
