/*
 * Shows one item model through two stacked views, an icon list and a report table, so both share
 * the same rows and order, and switching only changes which is on top. setEntries turns each entry
 * into a row whose first cell also carries the key and icon kind; the lookups and click signals go
 * back to that cell by row number. Sorting reorders the model itself, so a row number holds only
 * until the next sort or filling.
 */
#include "dialogs/fNewFileView.h"

#include <QHeaderView>
#include <QListView>
#include <QTreeView>

namespace {

constexpr int keyRole = Qt::UserRole;
constexpr int iconRole = Qt::UserRole + 1;

QIcon pictures(const QString &name)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/pictures/%1-16.svg").arg(name), QSize(16, 16));
    icon.addFile(QStringLiteral(":/pictures/%1-32.svg").arg(name), QSize(32, 32));
    return icon;
}

} // namespace

FileDisplay::FileDisplay(QWidget *parent)
    : QStackedWidget(parent)
    , m_icons(new QListView(this))
    , m_details(new QTreeView(this))
    , m_recordingIcon(pictures(QStringLiteral("file-recording")))
    , m_otherIcon(pictures(QStringLiteral("file-other")))
{
    m_model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Date"),
                                       QStringLiteral("Tracks"), QStringLiteral("Rate"),
                                       QStringLiteral("Protect"), QStringLiteral("Author")});

    m_icons->setModel(&m_model);
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setIconSize(QSize(32, 32));
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWordWrap(true);
    // Standard items are editable unless told otherwise, so a double-click would open an editor
    // here as well as emit entryDoubleClicked.
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_details->setModel(&m_model);
    m_details->setRootIsDecorated(false);
    m_details->setIconSize(QSize(16, 16));
    m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->header()->setSectionsClickable(true);
    // Room for a whole date and the short figures; the author takes what is left.
    const int widths[] = {90, 150, 45, 50, 55};
    // The sections exist only since the model with its labels was set above. Column 5 is left out
    // because a tree view's header stretches its last section.
    for (int column = 0; column < 5; ++column) {
        m_details->header()->resizeSection(column, widths[column]);
    }
    connect(m_details->header(), &QHeaderView::sectionClicked, this, &FileDisplay::sortBy);

    // Whatever cell was hit, column 0 is read: a click on the rate in row 3 emits that row's name.
    const auto clicked = [this](const QModelIndex &index) {
        emit entryClicked(m_model.item(index.row(), 0)->text());
    };
    const auto doubleClicked = [this](const QModelIndex &index) {
        emit entryDoubleClicked(m_model.item(index.row(), 0)->text());
    };
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(m_icons), static_cast<QAbstractItemView *>(m_details)}) {
        connect(view, &QAbstractItemView::clicked, this, clicked);
        connect(view, &QAbstractItemView::doubleClicked, this, doubleClicked);
    }

    addWidget(m_icons);
    addWidget(m_details);
    setCurrentWidget(m_icons);
}

void FileDisplay::setEntries(const QList<FileEntry> &entries)
{
    // Removing the rows keeps the header labels, which clearing the model would drop.
    m_model.removeRows(0, m_model.rowCount());
    for (const FileEntry &entry : entries) {
        m_model.appendRow(row(entry));
    }
    if (m_sortColumn >= 0) {
        m_model.sort(m_sortColumn, Qt::AscendingOrder);
    }
}

QList<QStandardItem *> FileDisplay::row(const FileEntry &entry) const
{
    auto *name = new QStandardItem(
        entry.icon == FileEntry::Recording ? m_recordingIcon : m_otherIcon, entry.text);
    // The kind is stored as given, although the picture above only tells Recording from the rest,
    // so icon() returns it unchanged.
    name->setData(entry.key, keyRole);
    name->setData(entry.icon, iconRole);
    QList<QStandardItem *> cells {name};
    for (const QString &detail : entry.details) {
        cells.append(new QStandardItem(detail));
    }
    return cells;
}

void FileDisplay::setDetailsView(bool details)
{
    setCurrentWidget(details ? static_cast<QWidget *>(m_details) : m_icons);
}

bool FileDisplay::detailsView() const
{
    return currentWidget() == m_details;
}

void FileDisplay::sortBy(int column)
{
    m_sortColumn = column;
    // Cells compare as text, so "16" comes before "8". A second click on the same header does not
    // reverse the order.
    m_model.sort(column, Qt::AscendingOrder);
}

QString FileDisplay::text(int row, int column) const
{
    const QStandardItem *item = m_model.item(row, column);
    return item ? item->text() : QString();
}

QString FileDisplay::key(int row) const
{
    const QStandardItem *item = m_model.item(row, 0);
    return item ? item->data(keyRole).toString() : QString();
}

FileEntry::Icon FileDisplay::icon(int row) const
{
    const QStandardItem *item = m_model.item(row, 0);
    return item ? static_cast<FileEntry::Icon>(item->data(iconRole).toInt()) : FileEntry::OtherFile;
}

QString FileDisplay::keyAt(QPoint position) const
{
    // The same point can hit different rows in the two views, so the one in front is asked.
    const QAbstractItemView *view
        = detailsView() ? static_cast<QAbstractItemView *>(m_details) : m_icons;
    const QModelIndex index = view->indexAt(position);
    return index.isValid() ? key(index.row()) : QString();
}
