/*
 * Runs an input monitor on a timer while recording is armed. follow() opens it, each tick services
 * it, and a failure at either point releases everything and sets a flag that blocks further
 * attempts until follow() is called unwanted or without a recording.
 */
#include "shell/ArmedInput.h"

#include "engine/InputMonitor.h"

ArmedInput::ArmedInput(QObject *parent)
    : QObject(parent)
{
    m_tick.setInterval(InputMonitor::bufferPeriod);
    connect(&m_tick, &QTimer::timeout, this, &ArmedInput::service);
}

ArmedInput::~ArmedInput()
{
    release();
}

void ArmedInput::follow(OvWaveMultitrack *recording, bool wanted, int deviceId,
                        std::vector<ZBarMeter *> meters)
{
    if (!wanted || recording == nullptr) {
        release();
        m_failed = false;
        return;
    }
    if ((isArmed() && recording == m_recording) || m_failed) {
        return;
    }
    // Reached with a monitor still held when the recording has changed, so the old one goes first.
    release();
    m_meters = std::make_unique<MeterColumnObserver>(std::move(meters));
    m_monitor = std::make_unique<InputMonitor>(*recording, *m_meters);
    m_recording = recording;
    if (!m_monitor->open(deviceId)) {
        m_failed = true;
        release();
        return;
    }
    m_tick.start();
}

void ArmedInput::release()
{
    m_tick.stop();
    // The monitor was built on a reference to the meter observer, so it must be destroyed before
    // it.
    m_monitor.reset();
    m_meters.reset();
    m_recording = nullptr;
}

bool ArmedInput::isArmed() const
{
    return m_monitor && m_monitor->isOpen();
}

void ArmedInput::service()
{
    if (m_monitor && !m_monitor->service()) {
        // release() leaves this flag alone; otherwise the next follow() would try the failed
        // device again.
        m_failed = true;
        release();
    }
}
