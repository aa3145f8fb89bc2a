#include "shell/TrackStrip.h"

#include "controls/ZBarMeter.h"
#include "controls/ZTwoWaySwitch.h"
#include "shell/TrackColumn.h"

#include <QPainter>

namespace {

using enum TrackState::Use;
using Cell = TrackState::Cell;
using Row = TrackState;
constexpr Cell keep {Keep};
constexpr Cell enable {Enable};
constexpr Cell disable {Disable};
constexpr Cell grayed {Disable, ZTwoWaySwitch::Grayed};
constexpr Cell released {Disable, ZTwoWaySwitch::Off};
// What 0 means depends on the control: full level for the fader, the centre for the pan, an empty
// meter.
constexpr Cell zeroed {Disable, 0};

// The per-track states. The monitor switch stays usable through every run: it changes only what
// is heard. The record selector is locked for an overdub too: the engine reads the
// record selection on every buffer of an overdub, so a selector changed during the run (or its
// countdown) would send the rest of the take to another track; the mix controls stay usable.
// clang-format off
//                                       record    playback  fader    pan      meter    numbers  monitor
constexpr Row enableTrack              {enable,   enable,   enable,  enable,  enable,  enable,  enable};
constexpr Row enableTrackAfterPlayback {enable,   keep,     keep,    keep,    keep,    enable,  keep};
constexpr Row disableTrack             {disable,  disable,  disable, disable, keep,    keep,    keep};
constexpr Row disableTrackForEditing   {disable,  keep,     keep,    keep,    keep,    keep,    keep};
constexpr Row disableTrackForPlayback  {disable,  keep,     keep,    keep,    keep,    keep,    keep};
constexpr Row disableTrackCompletely   {grayed,   grayed,   disable, disable, disable, keep,    disable};
constexpr Row disableTrackAndReset     {released, released, zeroed,  zeroed,  zeroed,  disable, zeroed};
// clang-format on

} // namespace

TrackStrip::TrackStrip(const ZImageList &selectors, QWidget *parent)
    : QWidget(parent)
    , m_selectors(selectors)
{
    setObjectName(QStringLiteral("TrackStrip"));
}

void TrackStrip::BuildTrackStrip(int n)
{
    const int tracks = std::clamp(n, 1, Tracks);
    for (int track = 1; track <= tracks; ++track) {
        TrackColumn *&column = m_columns[static_cast<size_t>(track - 1)];
        if (column != nullptr) {
            continue;
        }
        column = new TrackColumn(track, m_selectors, this);
        connect(column, &TrackColumn::recordClicked, this,
                [this, track] { emit recordSelectorClicked(track); });
        connect(column, &TrackColumn::playbackClicked, this,
                [this, track] { emit playbackSelectorClicked(track); });
        connect(column, &TrackColumn::monitorClicked, this,
                [this, track] { emit monitorClicked(track); });
        connect(column, &TrackColumn::faderMoved, this,
                [this, track](int value) { emit volumeMoved(track, value); });
        connect(column, &TrackColumn::panMoved, this,
                [this, track](int value) { emit panMoved(track, value); });
        connect(column, &TrackColumn::pointerOver, this, &TrackStrip::pointerOver);
        connect(column, &TrackColumn::menuAsked, this,
                [this, track](const QPoint &at) { emit trackMenuAsked(track, at); });
        connect(column, &TrackColumn::soundDropped, this,
                [this, track](const QString &path) { emit soundDropped(track, path); });
        column->show();
    }
    const int width = columnWidth();
    for (int track = 1; track <= tracks; ++track) {
        column(track)->move((track - 1) * width, 0);
    }
    resize(Tracks * width, TrackColumn::Height);
    update();
}

TrackColumn *TrackStrip::column(int track) const
{
    return track >= 1 && track <= Tracks ? m_columns[static_cast<size_t>(track - 1)] : nullptr;
}

int TrackStrip::columnWidth() const
{
    // Column 1 stands for all of them: each column takes its width from a pan of the same size.
    return m_columns[0] != nullptr ? m_columns[0]->naturalWidth() : 0;
}

int TrackStrip::recordSelectorsOn() const
{
    int on = 0;
    for (const TrackColumn *column : m_columns) {
        // The comparison adds 1 or 0. It looks at the value, not at whether the switch is enabled,
        // so a selector locked while on still counts.
        on += column != nullptr && column->recordSelector() == ZTwoWaySwitch::On;
    }
    return on;
}

// The meters belong to their columns; the caller must not delete them. Tracks 1 to `tracks` must
// be built already, and 0 gives an empty list.
std::vector<ZBarMeter *> TrackStrip::meters(int tracks) const
{
    std::vector<ZBarMeter *> meters;
    for (int track = 1; track <= tracks; ++track) {
        meters.push_back(column(track)->meter());
    }
    return meters;
}

void TrackStrip::clearMeters(int tracks)
{
    for (ZBarMeter *meter : meters(tracks)) {
        meter->clear();
    }
}

void TrackStrip::EnableTrack(int track)
{
    column(track)->applyState(enableTrack);
}

void TrackStrip::EnableTrackAfterPlayback(int track)
{
    column(track)->applyState(enableTrackAfterPlayback);
}

void TrackStrip::DisableTrack(int track)
{
    column(track)->applyState(disableTrack);
}

void TrackStrip::DisableTrackForEditing(int track)
{
    column(track)->applyState(disableTrackForEditing);
}

void TrackStrip::DisableTrackForPlayback(int track)
{
    column(track)->applyState(disableTrackForPlayback);
}

void TrackStrip::DisableTrackCompletely(int track)
{
    column(track)->applyState(disableTrackCompletely);
}

// The fader and pan are set quietly, so this sends no volumeMoved or panMoved.
void TrackStrip::DisableTrackAndReset(int track)
{
    column(track)->applyState(disableTrackAndReset);
}

// An etched groove between each two columns: grey, then white beside it.
void TrackStrip::paintEvent(QPaintEvent *)
{
    if (m_columns[0] == nullptr) {
        return;
    }
    QPainter painter(this);
    // Where each column starts, so the grooves stay between the columns at any scale.
    const int width = columnWidth();
    for (int k = 1; k < Tracks; ++k) {
        const TrackColumn *next = column(k + 1);
        const int x = next != nullptr ? next->x() : k * width;
        painter.fillRect(QRect(x, 0, 1, height()), QColor(0x80, 0x80, 0x80));
        painter.fillRect(QRect(x + 1, 0, 1, height()), Qt::white);
    }
}
