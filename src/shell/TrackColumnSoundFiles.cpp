// The column's ways to sound files: its context menu and a file dropped on it. What they do is
// the window's (fMain_soundfiles.cpp); the column only says where.

#include "shell/TrackColumn.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The one local file a drag brings, or nothing: several files at once have no one track to go to.
QString droppedFile(const QMimeData *data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) {
        return {};
    }
    const QUrl url = data->urls().front();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void TrackColumn::contextMenuEvent(QContextMenuEvent *event)
{
    emit menuAsked(event->globalPos());
    event->accept();
}

void TrackColumn::dragEnterEvent(QDragEnterEvent *event)
{
    if (isEnabled() && !droppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TrackColumn::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    emit soundDropped(path);
}
