#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

// The main window's colours, fonts and sizes: dark brushed metal with light engraving, like the
// pictures. Colours the window's behaviour depends on (the title's white and red, the meters'
// cyan) are here too, so tests and code name the same values.
namespace ShellLook {

inline const QColor window(0x4A, 0x4B, 0x4F);
inline const QColor panel(0x3A, 0x3B, 0x3E);
inline const QColor lightGrey(0xC8, 0xC8, 0xC8);
inline const QColor cyan(0x00, 0xFF, 0xFF); // 0x00FFFF00 as 0x00BBGGRR
inline const QColor meterBackground(0x80, 0x80, 0x80);
inline const QColor titleText(Qt::white);
inline const QColor emptyTitleText(Qt::red);

inline constexpr int toolbarHeight = 46;
inline constexpr int toolButtonHeight = 44;
inline constexpr int toolButtonWidth = 52;

// The window's text face: metric-compatible with the one its layout was drawn for.
inline QFont font(qreal pointSize, bool bold)
{
    QFont face(QStringLiteral("Liberation Sans"));
    face.setPointSizeF(pointSize);
    face.setBold(bold);
    return face;
}

// The status line's own size; it steps down from here for a message that needs two lines.
inline QFont statusFont()
{
    return font(8.25, false);
}

inline void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colour.darker(160));
    label->setPalette(palette);
}

// The toolbar's look, its captions at `scale` times their size.
inline QString toolbarStyle(qreal scale = 1.0)
{
    return QStringLiteral(
               "QToolBar { background: #2F3033; border: none; border-bottom: 1px solid #1E1F21;"
               " spacing: 0px; padding: 0px; margin: 0px; }"
               "QToolButton { color: #E0E0E0; font: %1pt 'Liberation Sans'; padding: 0px;"
               " margin: 0px; border: none; }"
               "QToolButton:hover { background: #3E4044; border-radius: 3px; }"
               "QToolButton:pressed { background: #26272A; }"
               "QToolButton:disabled { color: #77787C; }")
        .arg(8 * scale, 0, 'f', 2);
}

inline constexpr char progressStyle[]
    = "QProgressBar { background: #1A1A1C; border: 1px solid #101012; }"
      "QProgressBar::chunk { background: #E09A2A; }";

} // namespace ShellLook
