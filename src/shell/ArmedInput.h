#pragma once

#include "shell/EngineObservers.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class InputMeters;
class OvWaveMultitrack;
class ZBarMeter;

// The input level on the record tracks' meters while REC is armed and no run has started, and the
// input heard through the output as the tracks' monitors want (IdleMonitor): holds the input
// device open through an InputMeters and collects what it filled once per buffer period, sleeping
// in the event loop in between.
//
// The device is the take's: the window releases it before a run or a dialog that opens a device,
// and before the recording it measures for is replaced or closed.
class ArmedInput : public QObject
{
    Q_OBJECT

public:
    explicit ArmedInput(QObject *parent = nullptr);
    ~ArmedInput() override;

    // Opens the input for `recording` when wanted and not open yet; releases it when not wanted.
    // `armed`: REC is down, which an automatic monitor follows. A device that failed (the failure
    // has been shown) is not tried again until the input is no longer wanted.
    void follow(OvWaveMultitrack *recording, bool wanted, bool armed, int deviceId,
                std::vector<ZBarMeter *> meters);
    // A fader, pan or monitor changed: heard at once.
    void valuesChanged();
    // Closes the device and clears the meters it lit.
    void release();
    bool isArmed() const;

private:
    void service();

    std::unique_ptr<MeterColumnObserver> m_meters;
    std::unique_ptr<InputMeters> m_input;
    OvWaveMultitrack *m_recording = nullptr;
    bool m_failed = false;
    bool m_armed = false;
    QTimer m_tick;
};
