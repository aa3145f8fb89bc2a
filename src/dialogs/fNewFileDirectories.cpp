/*
 * Finds the mounted file systems and walks the folder tree for two widgets: a combo box of
 * starting points and a tree of the current folder. The combo box is filled once, in its
 * constructor, from the mount table that drivePaths parses; setDrive later maps a path back to one
 * of those entries. The tree's state is m_path, which setPath alone changes before rebuild
 * recreates the items from it. Each item carries its full path under pathRole, and open hands that
 * back to setPath, so activating an item and pressing Enter take the same route.
 */
#include "dialogs/fNewFileDirectories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace {

constexpr int pathRole = Qt::UserRole;

// Mounts that are not places where a user keeps files.
bool isPseudoMount(const QByteArray &type, const QString &folder)
{
    static const QByteArrayList pseudoTypes {"autofs",
                                             "binfmt_misc",
                                             "bpf",
                                             "cgroup",
                                             "cgroup2",
                                             "configfs",
                                             "debugfs",
                                             "devpts",
                                             "devtmpfs",
                                             "efivarfs",
                                             "fuse.gvfsd-fuse",
                                             "fuse.portal",
                                             "fusectl",
                                             "hugetlbfs",
                                             "mqueue",
                                             "nsfs",
                                             "proc",
                                             "pstore",
                                             "ramfs",
                                             "rpc_pipefs",
                                             "securityfs",
                                             "selinuxfs",
                                             "squashfs",
                                             "sysfs",
                                             "tmpfs",
                                             "tracefs"};
    static const QStringList systemFolders {"/proc", "/sys", "/dev", "/run", "/snap"};
    // The type is tested before the folder, so a tmpfs below /run/media is still left out.
    if (pseudoTypes.contains(type)) {
        return true;
    }
    // Removable media are mounted under /run/media on some systems.
    if (folder.startsWith(QLatin1String("/run/media/"))) {
        return false;
    }
    for (const QString &system : systemFolders) {
        // The added slash keeps the match to whole folder names: /dev/shm lies under /dev, but
        // /devices does not.
        if (folder == system || folder.startsWith(system + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

// The mount table writes a space in a folder name as \040, and likewise tabs, newlines and
// backslashes, as three octal digits.
QString unescapeMountPoint(const QByteArray &field)
{
    QByteArray folder;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // In "My\040Disk" the backslash is at i = 2; "040" read as octal is 32, a space, and i
        // moves to the last digit so that the loop's own step lands on "D". A backslash whose next
        // three characters are not an octal number, or that has fewer than three after it, is
        // copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                folder.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        folder.append(field[i]);
    }
    // Decoded only once all bytes are together, because a character outside ASCII may take several
    // of them.
    return QFile::decodeName(folder);
}

bool contains(const QString &folder, const QString &path)
{
    // Root needs its own test: adding a slash to "/" gives "//", which no clean path starts with.
    return folder == QLatin1String("/") || path == folder
        || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

DriveList::DriveList(QWidget *parent)
    : QComboBox(parent)
{
    for (const QString &path : drivePaths()) {
        // The path is stored as item data as well as text; drive and setDrive read the data.
        addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), path, path);
    }
}

QStringList DriveList::drivePaths()
{
    QFile table(QStringLiteral("/proc/self/mounts"));
    // The size of a /proc file is 0, so it is read line by line to its end.
    QByteArray text;
    // If the table cannot be opened, the text stays empty and the list holds just root and home.
    if (table.open(QIODevice::ReadOnly)) {
        while (!table.atEnd()) {
            text += table.readLine();
        }
    }
    return drivePaths(text, QDir::homePath());
}

QStringList DriveList::drivePaths(const QByteArray &mountTable, const QString &home)
{
    // Home is cleaned like the mount points below, so that a home folder that is itself a mount
    // compares equal and is dropped as a duplicate.
    QStringList paths {QStringLiteral("/"), QDir::cleanPath(home)};
    for (const QByteArray &line : mountTable.split('\n')) {
        // Splitting at spaces works because a space inside a folder name is still escaped here.
        // Field 1 is the mount point and field 2 the type; the empty piece after the last newline
        // has too few fields and is skipped.
        const QByteArrayList fields = line.simplified().split(' ');
        if (fields.size() < 3) {
            continue;
        }
        const QString folder = QDir::cleanPath(unescapeMountPoint(fields[1]));
        if (QDir::isAbsolutePath(folder) && !isPseudoMount(fields[2], folder)) {
            paths.append(folder);
        }
    }
    // The first of equal paths is kept, so root and home stay in front.
    paths.removeDuplicates();
    return paths;
}

QString DriveList::drive() const
{
    return currentData().toString();
}

bool DriveList::setDrive(const QString &path)
{
    if (!QDir::isAbsolutePath(path)) {
        return false;
    }
    const QString clean = QDir::cleanPath(path);
    int best = -1;
    for (int i = 0; i < count(); ++i) {
        const QString folder = itemData(i).toString();
        // For /home/user/music, with entries "/", "/home" and "/home/user", each match is longer
        // than the one before and the last wins.
        if (contains(folder, clean)
            && (best < 0 || folder.size() > itemData(best).toString().size())) {
            best = i;
        }
    }
    if (best < 0) {
        return false;
    }
    setCurrentIndex(best);
    return true;
}

DirectoryList::DirectoryList(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(12);
    // The user cannot fold the branch that leads to the current folder; setExpanded in rebuild
    // still works.
    setItemsExpandable(false);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { open(item); });
}

bool DirectoryList::setPath(const QString &path)
{
    const QFileInfo folder(path);
    // A folder must be readable to be listed and executable to be entered.
    if (path.isEmpty() || !folder.isDir() || !folder.isReadable() || !folder.isExecutable()) {
        return false;
    }
    const QString clean = QDir::cleanPath(folder.absoluteFilePath());
    const bool changed = clean != m_path;
    m_path = clean;
    // Rebuilt even for the same folder, so opening it again picks up new sub-folders. The signal
    // comes last, when path() and the items already agree.
    rebuild();
    if (changed) {
        emit pathChanged(m_path);
    }
    return true;
}

void DirectoryList::rebuild()
{
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    auto *item = new QTreeWidgetItem(this, {QStringLiteral("/")});
    item->setIcon(0, openIcon);
    item->setData(0, pathRole, QStringLiteral("/"));
    QString walked;
    // For /home/user this adds "home" with the path /home, then "user" with /home/user, each
    // nested in the one before. For the root there are no parts, and the "/" item itself becomes
    // the current one.
    for (const QString &part : m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked += QLatin1Char('/') + part;
        item->setExpanded(true);
        item = new QTreeWidgetItem(item, {part});
        item->setIcon(0, openIcon);
        item->setData(0, pathRole, walked);
    }
    item->setExpanded(true);
    QTreeWidgetItem *current = item;

    const QDir dir(m_path);
    for (const QString &name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto *child = new QTreeWidgetItem(current, {name});
        child->setIcon(0, closedIcon);
        child->setData(0, pathRole, dir.filePath(name));
    }
    setCurrentItem(current);
    scrollToItem(current);
}

void DirectoryList::open(QTreeWidgetItem *item)
{
    if (item) {
        // The path is copied out of the item before setPath runs, since the rebuild deletes every
        // item, including this one.
        setPath(item->data(0, pathRole).toString());
    }
}

void DirectoryList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentItem());
        // With no current item open does nothing, but the key is still used up here.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
