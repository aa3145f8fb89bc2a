#include "settings/TitleFromFileName.h"

namespace {

bool isCapital(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

bool isSmallOrDigit(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

QString TitleFromFileName(const QString &name)
{
    QString title;
    // Whether the last character kept was a space: a capital after a kept space needs none of
    // its own, and the space after a kept one is dropped.
    bool afterSpace = false;
    for (const QChar c : name) {
        if (c == QLatin1Char('.'))
            break;
        if (isCapital(c)) {
            if (!afterSpace)
                title += QLatin1Char(' ');
            title += c;
            afterSpace = false;
        } else if (isSmallOrDigit(c)) {
            title += c;
            afterSpace = false;
        } else if (c == QLatin1Char(' ')) {
            if (!afterSpace)
                title += c;
            afterSpace = !afterSpace;
        }
    }
    return title.trimmed();
}
