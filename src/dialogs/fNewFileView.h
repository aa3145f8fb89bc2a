#pragma once

#include "dialogs/fNewFileFiles.h"

#include <QIcon>
#include <QStackedWidget>
#include <QStandardItemModel>

class QListView;
class QTreeView;

// The file list of the file browser: one list shown either as large icons or as a report with a
// column per detail ("Name", "Date", "Tracks", "Rate", "Protect", "Author"). Clicking a column
// header sorts the list by that column's text, and the order holds for later fillings.
class FileDisplay : public QStackedWidget
{
    Q_OBJECT

public:
    explicit FileDisplay(QWidget *parent = nullptr);

    // Replaces the list's entries, in the given order unless a column has been chosen for sorting.
    void setEntries(const QList<FileEntry> &entries);

    // Report view with details, or large icons.
    void setDetailsView(bool details);
    bool detailsView() const;

    // -1 until a column header has been clicked.
    int sortColumn() const { return m_sortColumn; }
    void sortBy(int column);

    int count() const { return m_model.rowCount(); }
    // The text of a cell, row and column counting from 0 in the present order.
    QString text(int row, int column) const;
    QString key(int row) const;
    FileEntry::Icon icon(int row) const;

    // The key of the entry under `position`, in the coordinates of the visible view's viewport;
    // empty where there is none.
    QString keyAt(QPoint position) const;

    QListView *iconView() const { return m_icons; }
    QTreeView *detailsTable() const { return m_details; }

signals:
    // The text of the entry clicked, in either view.
    void entryClicked(const QString &text);
    // The text of the entry double-clicked, in either view; entryClicked has come first.
    void entryDoubleClicked(const QString &text);

private:
    QList<QStandardItem *> row(const FileEntry &entry) const;

    QStandardItemModel m_model;
    QListView *m_icons;
    QTreeView *m_details;
    QIcon m_recordingIcon;
    QIcon m_otherIcon;
    int m_sortColumn = -1;
};
