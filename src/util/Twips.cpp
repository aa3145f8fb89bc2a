/*
 * Converts between twips and whole pixels through a screen's logical DPI, which is looked up
 * afresh on each call.
 */
#include "util/Twips.h"

#include "util/Rounding.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
constexpr double twipsPerInch = 1440.0;
constexpr double fallbackDpi = 96.0;
} // namespace

double logicalDpi(const QWidget *context)
{
    const QScreen *screen = context ? context->screen() : QGuiApplication::primaryScreen();
    if (!screen || screen->logicalDotsPerInch() <= 0.0) {
        return fallbackDpi;
    }
    return screen->logicalDotsPerInch();
}

int twipsToPixels(double twips, const QWidget *context)
{
    // A half goes to the even pixel: at 96 DPI, 37.5 twips make 2.5 pixels and give 2.
    return static_cast<int>(roundHalfEvenInteger(twips * logicalDpi(context) / twipsPerInch));
}

double pixelsToTwips(int pixels, const QWidget *context)
{
    return pixels * twipsPerInch / logicalDpi(context);
}
