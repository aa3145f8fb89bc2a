#pragma once

#include <QObject>
#include <QTimer>

class OvWaveMultitrack;
class QLabel;
class QWidget;

// The line of the status panel that says how long the free disk space lasts at the take's data
// rate, shown while REC is armed and while the take runs, and refreshed once a second as the take
// fills the disk. Below two minutes it turns into a warning. An overdub writes inside the
// recording and takes no space, so it shows nothing.
class RemainingTimeReadout : public QObject
{
    Q_OBJECT

public:
    // Places its label in `panel` at `geometry`.
    RemainingTimeReadout(QWidget *panel, const QRect &geometry);

    // Shows the time for `recording` when `shown`, and nothing otherwise. `grows`: the take
    // ahead is a plain recording, which adds to the file.
    void follow(const OvWaveMultitrack *recording, bool shown, bool grows);

    QLabel *label() const { return m_label; }

signals:
    // The time left has just fallen into the warning; `text` is the line as shown.
    void warning(const QString &text);

private:
    void refresh();

    QLabel *m_label;
    const OvWaveMultitrack *m_recording = nullptr;
    QTimer m_tick;
    bool m_low = false;
};
