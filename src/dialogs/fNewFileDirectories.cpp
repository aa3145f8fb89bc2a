#include "fNewFileDirectories.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>

namespace {

constexpr int pathRole = Qt::UserRole;

// Mounts that are not places where a user keeps files.
bool isPseudoMount(const QStorageInfo &volume)
{
    static const QStringList pseudoTypes {"tmpfs", "squashfs", "devtmpfs", "proc",  "sysfs",
                                          "ramfs", "cgroup",   "cgroup2",  "autofs"};
    static const QStringList systemFolders {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"};
    if (pseudoTypes.contains(QString::fromLatin1(volume.fileSystemType()))) {
        return true;
    }
    const QString root = volume.rootPath();
    for (const QString &folder : systemFolders) {
        if (root == folder || root.startsWith(folder + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

bool contains(const QString &folder, const QString &path)
{
    return folder == QLatin1String("/") || path == folder
        || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

DriveList::DriveList(QWidget *parent)
    : QComboBox(parent)
{
    for (const QString &path : drivePaths()) {
        addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), path, path);
    }
}

QStringList DriveList::drivePaths()
{
    QStringList paths {QStringLiteral("/"), QDir::cleanPath(QDir::homePath())};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !isPseudoMount(volume)) {
            paths.append(QDir::cleanPath(volume.rootPath()));
        }
    }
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
    setItemsExpandable(false);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { open(item); });
}

bool DirectoryList::setPath(const QString &path)
{
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir() || !folder.isReadable() || !folder.isExecutable()) {
        return false;
    }
    const QString clean = QDir::cleanPath(folder.absoluteFilePath());
    const bool changed = clean != m_path;
    m_path = clean;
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
        setPath(item->data(0, pathRole).toString());
    }
}

void DirectoryList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
