#pragma once

#include <QString>

class SettingsStore;

// The author new recordings get: what the options dialog stored, or the name it offers until the
// user has given one. The options dialog shows the same text.
QString storedAuthor(const SettingsStore &store);
