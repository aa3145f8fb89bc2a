#pragma once

#include <QString>

// The line the file browser shows in its mixdown mode: the sound file types this build writes,
// chosen by the name's extension, and what any other name gets.
QString mixdownTypesText();
