#include "shell/StatusLineText.h"

#include <QFontMetrics>

#include <optional>

namespace {

// Below this the text is no longer comfortable to read on the panel's texture.
constexpr qreal smallestPointSize = 6.5;
constexpr qreal pointSizeStep = 0.25;

QFont sized(const QFont &font, qreal points)
{
    QFont result(font);
    result.setPointSizeF(points);
    return result;
}

// The widest middle-elided form of fileName for which the whole message fits; nothing when not
// even the ellipsis alone fits.
std::optional<QString> elidedToFit(const QString &before, const QString &fileName,
                                   const QString &after, const QFont &font, const QSize &box)
{
    const QFontMetrics metrics(font);
    const auto withName = [&](int width) {
        return before + metrics.elidedText(fileName, Qt::ElideMiddle, width) + after;
    };
    int fitting = -1;
    int low = 0;
    int high = metrics.horizontalAdvance(fileName);
    while (low <= high) {
        const int width = low + (high - low) / 2;
        if (fitsStatusBox(withName(width), font, box)) {
            fitting = width;
            low = width + 1;
        } else {
            high = width - 1;
        }
    }
    if (fitting < 0) {
        return std::nullopt;
    }
    return withName(fitting);
}

} // namespace

bool fitsStatusBox(const QString &text, const QFont &font, const QSize &box)
{
    const QRect needed = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), box),
                                                         Qt::AlignCenter | Qt::TextWordWrap, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

StatusLineText fitStatusLine(const QString &before, const QString &fileName, const QString &after,
                             const QFont &font, const QSize &box)
{
    const QString whole = before + fileName + after;
    for (qreal points = font.pointSizeF(); points >= smallestPointSize; points -= pointSizeStep) {
        if (fitsStatusBox(whole, sized(font, points), box)) {
            return {whole, sized(font, points), false};
        }
    }
    if (!fileName.isEmpty()) {
        if (const auto shown = elidedToFit(before, fileName, after, font, box)) {
            return {*shown, font, true};
        }
    }
    // Nothing of ours is this long; a message that still does not fit keeps its start and end.
    const QFont smallest = sized(font, smallestPointSize);
    return {QFontMetrics(smallest).elidedText(whole, Qt::ElideMiddle, box.width()), smallest, true};
}
