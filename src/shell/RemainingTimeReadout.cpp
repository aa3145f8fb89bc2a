/*
 * Runs a one-second timer that turns the free space beside the recording file and its data rate
 * into a label text and colour. The follow call starts or stops it and holds a bare pointer, so it
 * must be called again with nothing to show before the recording is destroyed.
 */
#include "shell/RemainingTimeReadout.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/RecordingSpace.h"
#include "shell/ShellLook.h"

#include <QLabel>

RemainingTimeReadout::RemainingTimeReadout(QWidget *panel, const QRect &geometry)
    : QObject(panel)
    , m_label(new QLabel(panel))
{
    m_label->setObjectName(QStringLiteral("lRemainingTime"));
    m_label->setGeometry(geometry);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(ShellLook::font(8.25, true));
    m_label->setToolTip(QStringLiteral("Recording time left on the disk at this take's rate"));
    m_label->hide();
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &RemainingTimeReadout::refresh);
}

void RemainingTimeReadout::follow(const OvWaveMultitrack *recording, bool shown, bool grows)
{
    m_recording = shown && grows ? recording : nullptr;
    // Forgotten on each call, so a take that starts out low warns again.
    m_low = false;
    if (m_recording == nullptr) {
        m_tick.stop();
        m_label->hide();
        return;
    }
    // Filled before showing, so no text from an earlier take appears.
    refresh();
    m_label->show();
    m_tick.start();
}

void RemainingTimeReadout::refresh()
{
    if (m_recording == nullptr) {
        return;
    }
    const std::optional<int64_t> free = freeBytesBeside(m_recording->RecordingFileName());
    if (!free) {
        m_label->setText(QStringLiteral("Free disk space unknown"));
        ShellLook::setTextColour(m_label, ShellLook::lightGrey);
        return;
    }
    const RemainingTime left = remainingTime(*free, recordingBytesPerSecond(*m_recording));
    m_label->setText(QString::fromStdString(left.text));
    ShellLook::setTextColour(m_label, left.low ? QColor(0xFF, 0x40, 0x40) : ShellLook::cyan);
    // Only the step into low warns: readings of fine, low, low, fine, low emit twice. An unknown
    // reading returns earlier and leaves the flag as it was.
    if (left.low && !m_low) {
        emit warning(m_label->text());
    }
    m_low = left.low;
}
