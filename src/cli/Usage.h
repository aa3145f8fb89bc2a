#pragma once

// The help text of `tamrix-cli --help`.
extern const char usageText[];
