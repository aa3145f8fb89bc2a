#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

class QComboBox;
class QListWidget;
class QPainter;
class QPixmap;
class QWidget;

// The program's general utilities: window centring, path and file-name splitting, selection of a
// list item by its text, and tiling a texture over a panel. The routines keep no state; the one
// instance the program creates at start is shared by every window, and the static routines may
// equally be called on the class.
//
// Paths use "/" as their separator. String comparisons are exact (case-sensitive).
class OvGen
{
public:
    // Moves a top-level window so that its centre (frame included) is the centre of its screen.
    // The size is kept. Does nothing for a null window or when no screen is known.
    static void CentreForm(QWidget *window);

    // The path with a "/" at its end; a path that already ends with one is returned unchanged, and
    // an empty path gives "/".
    static QString PathSlash(const QString &path);

    // The text after the last "/"; the whole path when it has none.
    static QString ParseFile(const QString &path);

    // The file name of a path without its directory and its extension: "/rec/take.ovw" and
    // "/rec/take" give "take". A path without any "/" (a bare name) is returned unchanged, and so
    // is a path that ends with "/" and has no "." after it.
    static QString ParseFileName(const QString &path);

    // The text before the first "." of a file name; the whole name when it has none.
    static QString ParsePrefix(const QString &name);

    // The text after the first "." of a file name; three spaces when it has none, which never
    // equals a real extension.
    static QString ParseExt(const QString &name);

    // Selects the first item, counting from 0, whose text equals `text` and returns true. When no
    // item matches, selects the item at `fallbackIndex` unless that is -1, and returns false. A
    // null list or a fallback index outside the list leaves the selection alone and returns false.
    // Selecting through the list raises its own selection signals.
    static bool SelectItemInListBox(QComboBox *list, const QString &text, int fallbackIndex);
    static bool SelectItemInListBox(QListWidget *list, const QString &text, int fallbackIndex);

    // Covers an output area of `outputSize` logical pixels with whole copies of `tile`, starting at
    // the painter's origin; copies that reach past the area are clipped by the caller's clip or the
    // device. The painter's state (transform, clip, modes) is the same afterwards as before. Meant
    // to be called from the output's paint event; a null tile paints nothing.
    static void Tile(const QPixmap &tile, QPainter &output, QSize outputSize);
    // Convenience for a widget's own paint event: tiles the whole widget.
    static void Tile(const QPixmap &tile, QWidget *output);

    // How many columns and rows of tiles Tile copies: the output's width over the tile's width,
    // rounded to the nearest integer (halves to even), plus one, so that rounding down still leaves
    // the output covered; likewise for the height. An empty tile gives no copies.
    static QSize TileCounts(QSizeF tileSize, QSize outputSize);
};
