#pragma once

#include <QString>

// The instant help of the main window's controls, by control name ("chRecord", "Play",
// "MainToolbar"...). Indexed controls share one text. A name without help gives an empty text.
namespace InstantHelpTexts {
QString forControl(const QString &controlName);
} // namespace InstantHelpTexts
