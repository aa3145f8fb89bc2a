#pragma once

#include "controls/ZImageList.h"

#include <QWidget>

#include <array>
#include <vector>

class TrackColumn;
class ZBarMeter;

// The mixing-desk strip on the left of the main window: eight columns, one per track, divided by
// etched grooves. Columns beyond the open recording's tracks are grayed by the window.
//
// The signals are the columns' (the user's actions, with the track); the per-track routines
// each put one column in one state of the table in TrackStrip.cpp.
class TrackStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Tracks = 8;

    explicit TrackStrip(const ZImageList &selectors, QWidget *parent = nullptr);

    // Creates columns 1 to n (1 to 8) and lays them out side by side; columns made before stay.
    void BuildTrackStrip(int n);
    // Column 1 to 8; null before BuildTrackStrip made it.
    TrackColumn *column(int track) const;
    // 0 before BuildTrackStrip.
    int columnWidth() const;

    // Record selectors that are on, among all the columns (grayed ones do not count).
    int recordSelectorsOn() const;
    // The meters of tracks 1 to `tracks`, in track order.
    std::vector<ZBarMeter *> meters(int tracks) const;

    // The per-track states.
    void EnableTrack(int track);
    void EnableTrackAfterPlayback(int track);
    void DisableTrack(int track);
    void DisableTrackForEditing(int track);
    void DisableTrackForPlayback(int track);
    void DisableTrackCompletely(int track);
    void DisableTrackAndReset(int track);
    // The meters of tracks 1 to `tracks` back to 0, so no stale level stays on screen.
    void clearMeters(int tracks);

signals:
    // The user's actions in the columns, with the track they were done on.
    void recordSelectorClicked(int track);
    void playbackSelectorClicked(int track);
    void monitorClicked(int track);
    void volumeMoved(int track, int value);
    void panMoved(int track, int value);
    // The pointer moves over a control of a column; `control` is its name without the index.
    void pointerOver(const QString &control);
    // A column's context menu was asked for; a sound file was dropped on a column.
    void trackMenuAsked(int track, const QPoint &globalPos);
    void soundDropped(int track, const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZImageList m_selectors;
    std::array<TrackColumn *, Tracks> m_columns {};
};
