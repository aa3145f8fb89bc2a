#pragma once

#include <QComboBox>
#include <QString>
#include <QTreeWidget>

// The drive and directory lists of the file browser. There are no drive letters here: the
// "drives" are the file system root, the home folder and the mounted file systems, and the
// directory list shows the folders from the root down to the current one, then its sub-folders.

class DriveList : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveList(QWidget *parent = nullptr);

    // The folder the chosen entry stands for ("/", the home folder or a mount point).
    QString drive() const;
    // Chooses the entry that holds `path`: the one with the longest folder that contains it.
    // False, with the choice left alone, for a path that is not absolute. Raises the list's own
    // selection signals when the choice changes.
    bool setDrive(const QString &path);

    // Root, home and the mounted file systems that hold files (not /proc, /sys, memory-backed
    // or package images), each once, in that order. Read from /proc/self/mounts without
    // touching the mounts themselves, so a network share that has stopped answering cannot
    // hold the dialog up.
    static QStringList drivePaths();
    // The same from a mount table in the form of /proc/self/mounts, with the given home folder.
    static QStringList drivePaths(const QByteArray &mountTable, const QString &home);
};

class DirectoryList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit DirectoryList(QWidget *parent = nullptr);

    // The current folder, absolute and clean: no trailing "/" except for the root itself.
    QString path() const { return m_path; }
    // Shows `path` when it is a folder that can be listed; otherwise returns false and keeps the
    // current one. Emits pathChanged when the folder changes.
    bool setPath(const QString &path);

signals:
    void pathChanged(const QString &path);

protected:
    // Enter opens the highlighted folder here, rather than reaching the dialog's default button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void open(QTreeWidgetItem *item);

    QString m_path;
};
