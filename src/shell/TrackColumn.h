#pragma once

#include "controls/ZImageList.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class SpokenSlider;
class StepSwitch;
class ZBarMeter;
class ZTwoWaySwitch;

// One state a per-track routine puts a column in: for each control whether it is enabled,
// disabled or left as it is, and the value it is given (none: left as it is).
struct TrackState
{
    enum Use : std::uint8_t { Keep, Enable, Disable };

    struct Cell
    {
        constexpr Cell(Use use = Keep, std::optional<int> value = std::nullopt)
            : use(use)
            , value(value)
        {
        }
        Use use;
        std::optional<int> value;
    };

    Cell recordSelector;
    Cell playbackSelector;
    Cell fader;
    Cell pan;
    Cell meter;
    Cell numbers; // both track numbers; they take no value
    Cell monitor;
};

// One track of the strip, from top to bottom: the track number, the record selector with the
// input monitor switch beside it, the playback selector, the pan, the peak meter, the fader and the
// track number again. Its controls carry their indexed names ("chRecord_3").
//
// The signals report what the user did; values the program sets (the setters, applyState) are
// not reported, so loading a recording into the column never reaches back into it.
class TrackColumn : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int recordSelector READ recordSelector WRITE setRecordSelector)
    Q_PROPERTY(int playbackSelector READ playbackSelector WRITE setPlaybackSelector)
    Q_PROPERTY(int volume READ volume WRITE setVolume)
    Q_PROPERTY(int pan READ pan WRITE setPan)
    Q_PROPERTY(int monitor READ monitor WRITE setMonitor)

public:
    // Design height; the tops below are the strip's, which starts at the upper track number.
    static constexpr int Height = 247;

    // `selectors` holds the selector pictures (on 4/3, off 2/1, pressed 6/5, grayed 7).
    TrackColumn(int track, const ZImageList &selectors, QWidget *parent = nullptr);

    int track() const { return m_track; }
    // Switch values: 0 off, 1 on, 2 grayed.
    int recordSelector() const;
    void setRecordSelector(int value);
    int playbackSelector() const;
    void setPlaybackSelector(int value);
    // 0 (full level, at the top) to 256 (silence).
    int volume() const;
    void setVolume(int value);
    // -32 (full left) to +32 (full right).
    int pan() const;
    void setPan(int value);
    // Whether the record input is heard: the engine's TrackMonitor values (0 off, 1 on,
    // 2 automatic).
    int monitor() const;
    void setMonitor(int value);
    // The column's peak meter, which a run writes its levels into.
    ZBarMeter *meter() const { return m_meter; }
    // The column's width: its pan control's and a pixel either side.
    int naturalWidth() const;

    void applyState(const TrackState &state);

signals:
    // A selector was clicked; it already shows its new value.
    void recordClicked();
    void playbackClicked();
    void monitorClicked();
    void faderMoved(int value);
    void panMoved(int value);
    // The pointer moves over one of the column's controls; `control` is its name without the
    // index ("ChannelPan").
    void pointerOver(const QString &control);
    // The column's context menu was asked for, at this point of the screen.
    void menuAsked(const QPoint &globalPos);
    // A sound file (a local file's path) was dropped on the column.
    void soundDropped(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // In TrackColumnSoundFiles.cpp.
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void centreControls();
    void watch(QWidget *control);
    template<typename Set> void quietly(Set set);

    int m_track;
    bool m_programSets = false;
    QLabel *m_numberTop = nullptr;
    ZTwoWaySwitch *m_record = nullptr;
    ZTwoWaySwitch *m_playback = nullptr;
    StepSwitch *m_monitor = nullptr;
    SpokenSlider *m_pan = nullptr;
    ZBarMeter *m_meter = nullptr;
    SpokenSlider *m_volume = nullptr;
    QLabel *m_number = nullptr;
};
