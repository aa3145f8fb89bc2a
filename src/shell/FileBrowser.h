#pragma once

#include <QString>

class QWidget;

// What the file browser returns once the user has confirmed or cancelled it.
struct FileBrowserResult
{
    bool Cancel = true;
    QString Filename; // without directory
    QString Dirname; // without a trailing separator, unless it is the root
    QString Title; // New only: trimmed
    int NoOfTracks = 8; // New only
    int SampleRate = 44100; // New only
};

// The main window names files through this: a new recording, an existing one, or the file a
// mixdown writes. The program's implementation shows the file browser dialog modally, reads its
// results and discards it; tests answer without a dialog.
class FileBrowser
{
public:
    virtual ~FileBrowser() = default;
    virtual FileBrowserResult ShowNew(QWidget *parent) = 0;
    virtual FileBrowserResult ShowOpen(QWidget *parent) = 0;
    virtual FileBrowserResult ShowMixdown(QWidget *parent) = 0;
    // A sound file to import (caption: what it is for).
    virtual FileBrowserResult ShowSoundFile(QWidget *parent, const QString &caption) = 0;
    // Where exported tracks go: Dirname the folder, and the extension of Filename the sound file
    // type; `suggested` is the full path proposed.
    virtual FileBrowserResult ShowExport(QWidget *parent, const QString &caption,
                                         const QString &suggested)
        = 0;
};
