// Helper for drawing and checking the program's SVG pictures; not part of the program's build.
//
//   picturetool text FONT.ttf PIXELSIZE TEXT [TRACKING]
//                                                 advance and outline of TEXT as SVG path data,
//                                                 baseline at y = 0, TRACKING pixels between glyphs
//   picturetool check FILE.svg...                 load each file the way the program does
//   picturetool render OUTDIR FILE.svg...         PNG of each file at 1x and 2x
//   picturetool sheet OUT.png LAYOUT FILE.svg...  contact sheet plus a window made of the pictures
//   picturetool zoom IN.png X Y W H FACTOR OUT.png  enlarged cut-out, pixels kept square
//   picturetool pixels OUT.png FACTOR FILE.svg...  the 1x renderings enlarged, to judge crispness
//
// Build and run:
//   g++ -std=c++20 -fPIC -o picturetool picturetool.cpp
//       $(pkg-config --cflags --libs Qt6Svg Qt6Gui)          (one line)
//   QT_QPA_PLATFORM=offscreen ./picturetool ...

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Shared between collectWarnings, which appends, and load, which clears and reads it. It has to be
// global because a Qt message handler is a plain function that gets no pointer to the caller's
// data.
QStringList svgWarnings;

// The message type is ignored, so even a debug message counts against the picture being loaded.
// While this handler is installed Qt prints nothing by itself; load prints what was gathered,
// under the file's name.
void collectWarnings(QtMsgType, const QMessageLogContext &, const QString &message)
{
    svgWarnings << message;
}

// Rounds to hundredths to keep the path data short: 3.14159 becomes 314 and then "3.14". The 'g'
// format drops trailing zeros, so 12.50 is written "12.5", and its eight digits keep both decimals
// up to 999999.99.
QString number(double value)
{
    double rounded = std::round(value * 100.0) / 100.0;
    // Negative zero compares equal to 0.0, so a value such as -0.001, which rounds to -0, is
    // replaced by plain zero here.
    if (rounded == 0.0)
        rounded = 0.0; // no "-0"
    return QString::number(rounded, 'g', 8);
}

// Converts a glyph outline into SVG path data; Qt outlines hold lines and cubic curves only.
QString pathData(const QPainterPath &path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += "M" + number(e.x) + " " + number(e.y);
            break;
        case QPainterPath::LineToElement:
            d += "L" + number(e.x) + " " + number(e.y);
            break;
        // Qt stores a cubic curve as three elements in a row: this one holds the first control
        // point, and the two data elements after it hold the second control point and the end
        // point.
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += "C" + number(e.x) + " " + number(e.y) + " " + number(c2.x) + " " + number(c2.y)
                + " " + number(end.x) + " " + number(end.y);
            // Skips the two data elements just used; the loop's own increment then moves to the
            // next command. That is why the CurveToDataElement case below has nothing to add.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return d + "Z";
}

int textOutline(const QString &fontFile, double pixelSize, const QString &text, double tracking)
{
    // Hinting would bend the outlines towards the pixel grid of this one size; without it the path
    // keeps the shape the font designer drew.
    QRawFont font(fontFile, pixelSize, QFont::PreferNoHinting);
    if (!font.isValid()) {
        std::fprintf(stderr, "cannot load font %s\n", qPrintable(fontFile));
        return 1;
    }
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QPainterPath outline;
    double x = 0.0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        outline.addPath(font.pathForGlyph(glyphs[i]).translated(x, 0.0));
        // Tracking goes between glyphs and not after the last one. With advances 10 and 12 and a
        // tracking of 2, the glyphs start at 0 and 12 and the printed advance is 24.
        x += advances[i].x() + (i + 1 < glyphs.size() ? tracking : 0.0);
    }
    QTextStream(stdout) << number(x) << "\n" << pathData(outline) << "\n";
    return 0;
}

// The size is filled in even when a check fails, so callers must look at ok before they use it or
// draw with the renderer.
struct Loaded
{
    QSize size;
    bool ok = false;
};

// Loads like the program does and insists on a clean load: no parser warnings, and a canvas size
// equal to the view box so one unit is one pixel at 1x.
Loaded load(QSvgRenderer &renderer, const QString &file)
{
    // Messages left from the previous file would otherwise make this one fail.
    svgWarnings.clear();
    renderer.load(file);
    Loaded result;
    result.size = renderer.defaultSize();
    const QRectF box = renderer.viewBoxF();
    // Tested before the warnings, so a file that cannot be parsed gets one plain message and its
    // gathered warnings are not printed.
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: not a valid picture\n", qPrintable(file));
        return result;
    }
    if (!svgWarnings.isEmpty()) {
        for (const QString &w : std::as_const(svgWarnings))
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(w));
        return result;
    }
    // defaultSize is in whole pixels, while the view box may hold fractions: a box 23.5 wide is
    // refused because no whole size can equal it. An origin other than 0,0 is refused as well.
    if (box.topLeft() != QPointF(0, 0) || box.size() != QSizeF(result.size)) {
        std::fprintf(stderr, "%s: view box differs from the size\n", qPrintable(file));
        return result;
    }
    result.ok = true;
    return result;
}

// Without target bounds the renderer fills the painter's whole viewport, so the image size alone
// sets the scale. At 2x the shapes are drawn afresh with finer detail, not enlarged from the 1x
// pixels. The transparent fill is needed because a new QImage holds undefined pixels.
QImage rendered(QSvgRenderer &renderer, QSize size, int scale)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Goes on after a bad file so that one run reports them all; a single failure is enough for exit
// code 1.
int check(const QStringList &files)
{
    int failures = 0;
    for (const QString &file : files) {
        QSvgRenderer renderer;
        const Loaded loaded = load(renderer, file);
        if (!loaded.ok)
            ++failures;
        else
            QTextStream(stdout) << QFileInfo(file).fileName() << " " << loaded.size.width() << "x"
                                << loaded.size.height() << "\n";
    }
    return failures == 0 ? 0 : 1;
}

int render(const QString &outDir, const QStringList &files)
{
    QDir().mkpath(outDir);
    int failures = 0;
    for (const QString &file : files) {
        QSvgRenderer renderer;
        const Loaded loaded = load(renderer, file);
        if (!loaded.ok) {
            ++failures;
            continue;
        }
        const QString base = outDir + "/" + QFileInfo(file).completeBaseName();
        for (int scale : {1, 2})
            rendered(renderer, loaded.size, scale).save(base + QString("@%1x.png").arg(scale));
    }
    return failures == 0 ? 0 : 1;
}

// Where the window mock places each picture: lines of "name x y" in window pixels; a name may
// repeat, and "tile name x y w h" covers an area with a picture.
struct Placement
{
    // The picture's file name without directory and last suffix, which is the key sheet uses for
    // its maps.
    QString name;
    // For a picture placed once just the top left corner counts; width and height stay 0 and the
    // picture's own size is used.
    QRect area;
    bool tiled = false;
};

// The number of words decides the kind of line: three place a picture, six starting with "tile"
// cover an area, and other lines are skipped silently. Names cannot contain spaces. A file that
// cannot be opened gives an empty list, so the mock shows just its background.
std::vector<Placement> readLayout(const QString &file)
{
    std::vector<Placement> placements;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return placements;
    QTextStream stream(&in);
    while (!stream.atEnd()) {
        const QStringList f = stream.readLine().split(' ', Qt::SkipEmptyParts);
        if (f.size() == 3)
            placements.push_back({f[0], QRect(f[1].toInt(), f[2].toInt(), 0, 0)});
        else if (f.size() == 6 && f[0] == "tile")
            placements.push_back(
                {f[1], QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()), true});
    }
    return placements;
}

// Draws the placements in layout order, so later lines cover earlier ones. The pictures must have
// been rendered at the same scale as the one passed in.
QImage windowMock(const std::map<QString, QImage> &pictures, const QString &layoutFile, int scale)
{
    QImage window(QSize(640, 452) * scale, QImage::Format_ARGB32_Premultiplied);
    window.fill(QColor(0x3a, 0x3c, 0x40));
    QPainter painter(&window);
    // Keeps layout coordinates in 1x window pixels for both scales. A 24x24 picture rendered at 2x
    // is 48x48; it is drawn into 24x24 units, which the painter turns back into 48x48 pixels, so
    // nothing is resampled.
    painter.scale(scale, scale);
    for (const Placement &p : readLayout(layoutFile)) {
        const auto it = pictures.find(p.name);
        // A name without a picture, for example one whose file failed to load, leaves a gap and
        // does not stop the mock.
        if (it == pictures.end())
            continue;
        const QImage &img = it->second;
        if (p.tiled) {
            painter.save();
            // Cuts off the tiles that reach past the right and bottom edges. The save and restore
            // around it keep the clip from affecting later placements.
            painter.setClipRect(p.area);
            const QSize s = img.size() / scale;
            for (int y = p.area.top(); y < p.area.bottom(); y += s.height())
                for (int x = p.area.left(); x < p.area.right(); x += s.width())
                    painter.drawImage(QRect(QPoint(x, y), s), img);
            painter.restore();
        } else {
            painter.drawImage(QRect(p.area.topLeft(), img.size() / scale), img);
        }
    }
    return window;
}

int sheet(const QString &out, const QString &layoutFile, const QStringList &files)
{
    // Both maps get the same keys, so a name found in one can be looked up in the other. Being
    // sorted, they order the sheet by name and not by the command line.
    std::map<QString, QImage> at1, at2;
    int failures = 0;
    for (const QString &file : files) {
        QSvgRenderer renderer;
        const Loaded loaded = load(renderer, file);
        if (!loaded.ok) {
            ++failures;
            continue;
        }
        const QString name = QFileInfo(file).completeBaseName();
        at1[name] = rendered(renderer, loaded.size, 1);
        at2[name] = rendered(renderer, loaded.size, 2);
    }

    // The width has to hold both mocks side by side: 12 + 1280 + 12 + 640 ends at 1944.
    const int width = 1980, margin = 12, labelHeight = 14;
    QImage mock1 = windowMock(at1, layoutFile, 1);
    QImage mock2 = windowMock(at2, layoutFile, 2);

    // Lay the pictures out in rows, each shown at 1x beside its 2x rendering.
    struct Cell
    {
        QString name;
        QPoint at;
    };
    // Positions are worked out before anything is drawn, because the sheet's height is known only
    // after the last row is laid out.
    std::vector<Cell> cells;
    int x = margin, y = margin + mock2.height() + margin, rowHeight = 0;
    for (const auto &[name, img] : at2) {
        // A 24 pixel picture needs 24 + 6 + 48 = 78 pixels and is widened to 120 to leave room for
        // its label. Fourteen such cells fit in a row; the fifteenth would end at 1980, past the
        // limit of 1968, and wraps.
        const int w = std::max(at1[name].width() + 6 + img.width(), 120);
        if (x + w > width - margin) {
            x = margin;
            y += rowHeight + labelHeight + margin;
            rowHeight = 0;
        }
        cells.push_back({name, QPoint(x, y)});
        x += w + margin;
        rowHeight = std::max(rowHeight, img.height());
    }
    QImage sheetImage(width, y + rowHeight + labelHeight + margin, QImage::Format_RGB32);
    sheetImage.fill(QColor(0x9a, 0x9c, 0xa0));
    QPainter painter(&sheetImage);
    painter.drawImage(margin, margin, mock2);
    painter.drawImage(margin + mock2.width() + margin, margin, mock1);
    QFont font("Liberation Sans");
    font.setPixelSize(10);
    painter.setFont(font);
    for (const Cell &c : cells) {
        const QImage &one = at1[c.name];
        painter.drawImage(c.at, one);
        painter.drawImage(c.at + QPoint(one.width() + 6, 0), at2[c.name]);
        const int h = std::max(one.height(), at2[c.name].height());
        // The y given to drawText is the baseline, so 11 pixels below the picture puts the label
        // inside the 14 pixels reserved under each row.
        painter.drawText(c.at + QPoint(0, h + 11),
                         QString("%1  %2x%3").arg(c.name).arg(one.width()).arg(one.height()));
    }
    painter.end();
    if (!sheetImage.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

// The arguments arrive without the command word, so a[0] is the input and a[6] the output.
// FastTransformation picks the nearest pixel, so each source pixel becomes a sharp block;
// smoothing would blur the edges to be examined.
int zoom(const QStringList &a)
{
    const QImage in(a[0]);
    const QImage part = in.copy(a[1].toInt(), a[2].toInt(), a[3].toInt(), a[4].toInt());
    const int factor = a[5].toInt();
    return part.scaled(part.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation)
               .save(a[6])
        ? 0
        : 1;
}

// Stops at the first bad picture and writes no output, unlike sheet, which leaves it out and goes
// on.
int pixels(const QString &out, int factor, const QStringList &files)
{
    std::vector<QImage> images;
    int width = 0, height = 0;
    for (const QString &file : files) {
        QSvgRenderer renderer;
        const Loaded loaded = load(renderer, file);
        if (!loaded.ok)
            return 1;
        QImage one = rendered(renderer, loaded.size, 1);
        images.push_back(
            one.scaled(one.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        width += images.back().width() + 8;
        height = std::max(height, images.back().height());
    }
    // Each picture already brought 8 pixels of gap with it, and the extra 8 is the left margin.
    // Two 24 pixel pictures at factor 4 give 2 * (96 + 8) + 8 = 216.
    QImage strip(width + 8, height + 16, QImage::Format_RGB32);
    strip.fill(QColor(0x9a, 0x9c, 0xa0));
    QPainter painter(&strip);
    int x = 8;
    for (const QImage &img : images) {
        painter.drawImage(x, 8, img);
        x += img.width() + 8;
    }
    painter.end();
    return strip.save(out) ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts and text drawing need the application object. Its argument list is used because Qt has
    // already removed the options meant for itself.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if ((args.size() == 4 || args.size() == 5) && args[0] == "text")
        return textOutline(args[1], args[2].toDouble(), args[3],
                           args.size() == 5 ? args[4].toDouble() : 0.0);
    // Installed after the text command has been handled, so Qt's messages about a font still reach
    // the terminal. The commands that call load need it in place first.
    qInstallMessageHandler(collectWarnings);
    if (args.size() >= 2 && args[0] == "check")
        return check(args.mid(1));
    if (args.size() >= 3 && args[0] == "render")
        return render(args[1], args.mid(2));
    if (args.size() >= 4 && args[0] == "sheet")
        return sheet(args[1], args[2], args.mid(3));
    if (args.size() >= 4 && args[0] == "pixels")
        return pixels(args[1], args[2].toInt(), args.mid(3));
    if (args.size() == 8 && args[0] == "zoom")
        return zoom(args.mid(1));
    std::fprintf(stderr, "usage: picturetool text|check|render|sheet ...\n");
    // Code 2 marks an unknown command or a wrong number of arguments; the commands themselves
    // return 1 when they fail.
    return 2;
}
