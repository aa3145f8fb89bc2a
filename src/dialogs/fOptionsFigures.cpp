#include "dialogs/fOptionsFigures.h"

#include "settings/SettingsValidation.h"
#include "util/Rounding.h"

#include <QComboBox>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr int largestBlockSize = 8;
// Two bytes per frame: the figure users have always been shown (125 KBytes for 2 s at 32000 Hz).
constexpr double bytesPerFrame = 2.0;
constexpr double bytesPerKilobyte = 1024.0;
// Far beyond any buffer a machine could hold, and well inside what a 64-bit integer keeps exact.
constexpr double largestKilobytes = 1e15;

} // namespace

void FillBlockSizeList(QComboBox *list, int noOfBuffers)
{
    if (!list) {
        return;
    }
    list->clear();
    list->addItem(QStringLiteral("1"));
    for (int size = 2; size <= largestBlockSize; ++size) {
        if (noOfBuffers % size == 0) {
            list->addItem(QString::number(size));
        }
    }
    // Filling an empty list selects its first item; a block size nobody chose must not show.
    list->setCurrentIndex(-1);
}

std::optional<float> acceptedTimeSlice(const QString &text)
{
    static const QRegularExpression plainDecimal(QStringLiteral(R"(^\s*(\d+\.?\d*|\.\d+)\s*$)"));
    if (!plainDecimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const float seconds = text.trimmed().toFloat(&ok);
    if (!ok || !isValidTimeSlice(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

QString buffersPerSecondText(int noOfBuffers, float timeSlice)
{
    if (timeSlice == 0.0f) {
        return QString();
    }
    const double perSecond = double(noOfBuffers) / double(timeSlice);
    if (!std::isfinite(perSecond)) {
        return QString();
    }
    QString text = QString::number(perSecond, 'f', 2);
    // The second decimal is optional, the first is not.
    if (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    return text;
}

QString overallBufferSizeText(float timeSlice, int sampleRate)
{
    const double kilobytes = double(timeSlice) * sampleRate * bytesPerFrame / bytesPerKilobyte;
    if (!(std::fabs(kilobytes) < largestKilobytes)) {
        return QString();
    }
    const long long whole = roundHalfEvenInteger(kilobytes);
    if (whole == 0) {
        return QString();
    }
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(whole);
}
