#pragma once

#include <QString>
#include <QStringList>

class EngineHost;
class OvWaveMultitrack;

// What the file browser knows about the files of one folder: which files it lists, and what it
// shows for each of them in its list and in the pointer's tool tip.

// The files of a folder that match a wildcard pattern ("*.ovw"; "*.*" means every file, with or
// without an extension), matched without regard to letter case, in alphabetical order. Folders,
// hidden files and anything but plain files are left out.
class PatternFileList
{
public:
    QString path() const { return m_path; }
    // False, keeping the current folder, when `path` is not a folder.
    bool setPath(const QString &path);
    QString pattern() const { return m_pattern; }
    void setPattern(const QString &pattern) { m_pattern = pattern; }

    QStringList files() const;

private:
    QString m_path;
    QString m_pattern = QStringLiteral("*.ovw");
};

// One entry of the file list. Recordings show their name without extension and their header's
// details; every other file its whole name and " - " for each detail.
struct FileEntry
{
    enum Icon { Recording = 1, OtherFile = 2 };

    QString key; // the file name
    QString text;
    Icon icon = OtherFile;
    QStringList details; // Date, Tracks, Rate, Protect, Author
};

// Describes `name` in `folder`. A recording is a file whose extension (all after the first ".") is
// exactly "ovw"; its header is read as it stands, valid or not, through `scratch`, which one pass
// over a folder shares between its files. A recording whose header cannot be read at all shows
// " - " details rather than whatever the scratch object read before.
FileEntry describeFile(OvWaveMultitrack &scratch, const QString &folder, const QString &name);

// The tool tip for a file of the list: its details in one line when it is a usable recording,
// or why it is not.
QString fileHoverText(EngineHost &host, const QString &folder, const QString &name);

// What a new recording made over `name` in `folder` replaces, for the question that asks first:
// the length of the recording there (or its size, for a file that is not one), and whether the
// replacing can be undone (it can while the undo journal has a budget).
QString replacedFileText(EngineHost &host, const QString &folder, const QString &name,
                         bool undoable);

bool isRecordingName(const QString &name);
