/*
 * Lays out a fixed-size splash window in the constructor and paints its background picture
 * whenever Qt asks. The two labels are child widgets, so they appear on top of what paintEvent
 * draws. The window size is set first, because the labels are placed as fractions of it.
 */
#include "dialogs/fStartup.h"

#include "util/OvGen.h"
#include "util/Twips.h"

#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// 7005 by 3885 twips: the splash picture's own size at 96 DPI.
constexpr double widthTwips = 7005;
constexpr double heightTwips = 3885;

QLabel *makeLabel(QWidget *parent, const QString &text, const QColor &colour, int pointSize)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(pointSize);
    label->setFont(font);
    return label;
}

} // namespace

fStartup::fStartup(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_background(new QSvgRenderer(QStringLiteral(":/pictures/splash.svg"), this))
{
    setObjectName(QStringLiteral("fStartup"));
    setFixedSize(twipsToPixels(widthTwips, this), twipsToPixels(heightTwips, this));

    // The picture leaves a band under its subtitle for the version and a dark strip along the
    // bottom edge for the legal line.
    m_version = makeLabel(this, QStringLiteral("Version 1.0"), QColor(0xB0, 0xB0, 0xB0), 10);
    m_version->setObjectName(QStringLiteral("lVersion"));
    // At 96 DPI a pixel is 15 twips, so 3885 twips are 259 pixels and the numbers read as pixels
    // of that height: top 160, height 20. Other resolutions scale them. The multiplication must
    // come first, since 160 / 259 in integers is 0.
    m_version->setGeometry(0, height() * 160 / 259, width(), height() * 20 / 259);

    m_legal = makeLabel(this,
                        QStringLiteral("Copyright \u00A9 the Tamrix authors. All rights reserved."),
                        QColor(0x90, 0x90, 0x90), 7);
    m_legal->setObjectName(QStringLiteral("lLegal"));
    m_legal->setGeometry(0, height() * 235 / 259, width(), height() * 20 / 259);

    OvGen::CentreForm(this);
}

fStartup::~fStartup() = default;

void fStartup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // If the picture could not be loaded, a plain dark fill keeps the light grey labels readable.
    if (m_background->isValid()) {
        m_background->render(&painter, QRectF(rect()));
    } else {
        painter.fillRect(rect(), QColor(0x30, 0x30, 0x33));
    }
}
