#pragma once

class QWidget;

// Window geometry given in twips (1/1440 inch) is measured at the screen's logical DPI, so at 96
// DPI a pixel is 15 twips. The screen is the one the widget is on; without a widget (or before a
// screen exists) the primary screen, and 96 DPI when there is none at all.
double logicalDpi(const QWidget *context = nullptr);
int twipsToPixels(double twips, const QWidget *context = nullptr);
double pixelsToTwips(int pixels, const QWidget *context = nullptr);
