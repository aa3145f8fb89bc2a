#pragma once

#include <QString>

class fMain;

// For the smoke test only: when TAMRIX_SMOKE_SCREENSHOT names a file, the program presses PLAY
// shortly after start, grabs the window into that file while the recording plays, presses STOP,
// opens each secondary window in turn (waveform, options, sound card, about, help) and saves it
// beside the first as "screenshot-<name>.png", then closes. The exit code is 1 when a picture
// could not be saved.
void scheduleSmokeScreenshot(fMain *window, const QString &path);
