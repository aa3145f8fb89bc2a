/*
 * Small stateless helpers for windows, paths, lists and textures. The path functions work on the
 * text alone, cutting at the last slash or the first dot, and never look at the disk. Both Tile()
 * overloads end in the painter one, which takes its grid from TileCounts().
 */
#include "util/OvGen.h"

#include "util/Rounding.h"

#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {
const QChar separator = QLatin1Char('/');
const QChar dot = QLatin1Char('.');
} // namespace

void OvGen::CentreForm(QWidget *window)
{
    if (!window || !window->screen()) {
        return;
    }
    const QRect screen = window->screen()->geometry();
    const QRect frame = window->frameGeometry();
    // On a 1920-pixel screen whose left edge is at 1920, a frame 801 wide gives 559.5, rounded to
    // 560, and lands at 2480. Adding the screen's origin keeps the window on its own monitor.
    const auto left = roundHalfEvenInteger((screen.width() - frame.width()) / 2.0);
    const auto top = roundHalfEvenInteger((screen.height() - frame.height()) / 2.0);
    window->move(screen.x() + static_cast<int>(left), screen.y() + static_cast<int>(top));
}

QString OvGen::PathSlash(const QString &path)
{
    return path.endsWith(separator) ? path : path + separator;
}

QString OvGen::ParseFile(const QString &path)
{
    // Colons are ordinary file-name characters here (there are no drive letters), so only the
    // separator ends the directory part.
    return path.mid(path.lastIndexOf(separator) + 1);
}

QString OvGen::ParseFileName(const QString &path)
{
    const qsizetype lastSeparator = path.lastIndexOf(separator);
    // The extension starts at the first dot of the file name itself: dots in directory names
    // (~/.local, my.takes/) must not cut the name short.
    const qsizetype extension = path.indexOf(dot, lastSeparator + 1);
    if (lastSeparator < 0 || (extension < 0 && path.endsWith(separator))) {
        return path;
    }
    const qsizetype end = extension < 0 ? path.size() : extension;
    // In /rec/take.1.ovw the slash is at 4 and the first dot at 9, so 4 characters from 5 give
    // "take". A file name that starts with its dot gives an empty string.
    return path.mid(lastSeparator + 1, end - lastSeparator - 1);
}

QString OvGen::ParsePrefix(const QString &name)
{
    const qsizetype first = name.indexOf(dot);
    return first < 0 ? name : name.left(first);
}

QString OvGen::ParseExt(const QString &name)
{
    // The first dot counts, not the last: take.ovw.bak gives ovw.bak.
    const qsizetype first = name.indexOf(dot);
    return first < 0 ? QStringLiteral("   ") : name.mid(first + 1);
}

bool OvGen::SelectItemInListBox(QComboBox *list, const QString &text, int fallbackIndex)
{
    if (!list) {
        return false;
    }
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i) == text) {
            list->setCurrentIndex(i);
            return true;
        }
    }
    // The range test also covers -1 and an empty list, where no index passes.
    if (fallbackIndex >= 0 && fallbackIndex < list->count()) {
        list->setCurrentIndex(fallbackIndex);
    }
    return false;
}

bool OvGen::SelectItemInListBox(QListWidget *list, const QString &text, int fallbackIndex)
{
    if (!list) {
        return false;
    }
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text() == text) {
            list->setCurrentRow(i);
            return true;
        }
    }
    // A selected fallback still counts as no match, so the result says whether the text was found,
    // not whether a row is now selected.
    if (fallbackIndex >= 0 && fallbackIndex < list->count()) {
        list->setCurrentRow(fallbackIndex);
    }
    return false;
}

QSize OvGen::TileCounts(QSizeF tileSize, QSize outputSize)
{
    // Also keeps the divisions below from a zero divisor.
    if (tileSize.isEmpty() || outputSize.isEmpty()) {
        return {0, 0};
    }
    // For a 750-pixel output and 300-pixel tiles, 2.5 rounds to 2 and the extra one makes 3
    // columns, or 900 pixels.
    const auto columns = roundHalfEvenInteger(outputSize.width() / tileSize.width()) + 1;
    const auto rows = roundHalfEvenInteger(outputSize.height() / tileSize.height()) + 1;
    return {static_cast<int>(columns), static_cast<int>(rows)};
}

void OvGen::Tile(const QPixmap &tile, QPainter &output, QSize outputSize)
{
    // The logical size matters on high-density screens: a 200-pixel tile with a device pixel ratio
    // of 2 is drawn 100 wide, so the steps must be 100 too.
    const QSizeF step = tile.deviceIndependentSize();
    const QSize counts = TileCounts(step, outputSize);
    output.save();
    // A plain copy of the texture: no smoothing even when the caller's painter is scaled.
    output.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < counts.height(); ++row) {
        for (int column = 0; column < counts.width(); ++column) {
            output.drawPixmap(QPointF(step.width() * column, step.height() * row), tile);
        }
    }
    output.restore();
}

void OvGen::Tile(const QPixmap &tile, QWidget *output)
{
    if (!output) {
        return;
    }
    QPainter painter(output);
    Tile(tile, painter, output->size());
}
