#pragma once

class QWidget;

// The secondary windows the main window opens from its toolbar and its logo pictures: the
// waveform display, the options and sound card dialogs, the help document and the about box.
// The main window only says when; an implementation decides how. The default does nothing, so a
// window that is not there yet never crashes the program.
class WindowCommands
{
public:
    virtual ~WindowCommands() = default;

    virtual void showWaveform(QWidget *mainWindow) { (void)mainWindow; }
    virtual void showOptions(QWidget *mainWindow) { (void)mainWindow; }
    // The sound card dialog calls back SoundCardFunctionControlsEnable when it closes.
    virtual void showSoundCard(QWidget *mainWindow) { (void)mainWindow; }
    virtual void showHelp(QWidget *mainWindow) { (void)mainWindow; }
    virtual void showAbout(QWidget *mainWindow) { (void)mainWindow; }
    // Closes the last waveform window opened, if it is still open.
    virtual void closeLastWaveform() { }
};
