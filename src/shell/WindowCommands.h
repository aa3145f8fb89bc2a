#pragma once

class QWidget;

// The secondary windows the main window opens from its toolbar and its logo pictures: the
// waveform display, the options and sound card dialogs, the help document and the about box.
// The main window only says when; an implementation decides how (the program's SecondaryWindows,
// or a test's stand-in that counts the calls).
class WindowCommands
{
public:
    virtual ~WindowCommands() = default;

    virtual void showWaveform(QWidget *mainWindow) = 0;
    virtual void showOptions(QWidget *mainWindow) = 0;
    // The sound card dialog calls back SoundCardFunctionControlsEnable when it closes.
    virtual void showSoundCard(QWidget *mainWindow) = 0;
    virtual void showHelp(QWidget *mainWindow) = 0;
    virtual void showAbout(QWidget *mainWindow) = 0;
    // Closes the last waveform window opened, if it is still open.
    virtual void closeLastWaveform() = 0;
};
