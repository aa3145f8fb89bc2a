#pragma once

#include <string>

// The help text of `tamrix-cli --help`.
std::string usageText();
