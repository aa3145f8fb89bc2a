/*
 * Shows and monitors the input while REC is armed, by polling an InputMeters from a timer.
 * follow() opens or releases it as the caller's wishes change, service() runs on each tick, and
 * release() undoes the opening. When opening or servicing fails, m_failed blocks further tries
 * until follow() is called with `wanted` false or no recording.
 */
#include "shell/ArmedInput.h"

#include "engine/runs/InputMeters.h"

ArmedInput::ArmedInput(QObject *parent)
    : QObject(parent)
{
    m_tick.setInterval(InputMeters::bufferPeriod);
    connect(&m_tick, &QTimer::timeout, this, &ArmedInput::service);
}

ArmedInput::~ArmedInput()
{
    release();
}

void ArmedInput::follow(OvWaveMultitrack *recording, bool wanted, bool armed, int deviceId,
                        std::vector<ZBarMeter *> meters)
{
    if (!wanted || recording == nullptr) {
        release();
        m_failed = false;
        return;
    }
    m_armed = armed;
    if (isArmed() && recording == m_recording) {
        // Serviced now, so a changed `armed` reaches the input without waiting for the tick;
        // deviceId and meters are not looked at while the same recording stays open.
        service();
        return;
    }
    if (m_failed) {
        return;
    }
    release();
    m_meters = std::make_unique<MeterColumnObserver>(std::move(meters));
    m_input = std::make_unique<InputMeters>(*recording, *m_meters);
    m_recording = recording;
    if (!m_input->open(deviceId, armed)) {
        m_failed = true;
        release();
        return;
    }
    m_tick.start();
}

void ArmedInput::release()
{
    m_tick.stop();
    // Goes before m_meters, because the InputMeters was built on *m_meters.
    m_input.reset();
    m_meters.reset();
    m_recording = nullptr;
}

bool ArmedInput::isArmed() const
{
    return m_input && m_input->isOpen();
}

void ArmedInput::valuesChanged()
{
    if (m_input) {
        m_input->valuesChanged(m_armed);
    }
}

void ArmedInput::service()
{
    if (m_input && !m_input->service(m_armed)) {
        m_failed = true;
        release();
    }
}
