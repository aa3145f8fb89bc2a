#pragma once

#include "engine/runs/IdleMonitor.h"
#include "engine/runs/RunDevices.h"
#include "engine/runs/RunStructures.h"

#include <chrono>
#include <cstdint>

class ChannelMeterObserver;
class OvWaveMultitrack;

// The input device held open while REC is armed and nothing runs yet, so the meters of the record
// tracks show the level before the take starts. It records nothing: each buffer that comes back
// is measured and handed to the device again. While a record track's monitor wants it heard
// (IdleMonitor), the input plays through the output too; the input then runs in short periods,
// as a take's does, so that it is heard as soon.
//
// Unlike a run it never waits and never yields: the window calls service() once per buffer
// period, and each call takes whatever the device has filled since. Everything here runs on the
// engine thread. It must be closed (or destroyed) before a run opens the same device.
class InputMeters
{
public:
    // Buffers the device keeps, and how long each one lasts. Short, so the meter follows the sound
    // closely; several, so a late call of service() loses nothing.
    static constexpr int32_t bufferCount = 4;
    static constexpr std::chrono::milliseconds bufferPeriod {50};

    // The engine (its wave service, record tracks, RecordMode, SampleRate and FastMeters) and the
    // meters must outlive this object.
    InputMeters(OvWaveMultitrack &engine, ChannelMeterObserver &meters);
    ~InputMeters();
    InputMeters(const InputMeters &) = delete;
    InputMeters &operator=(const InputMeters &) = delete;

    // Opens the input device at the recording's rate and channel mode and starts it, heard as
    // the record tracks' monitors want while REC is `armed` or not. False, with the failure shown
    // through the engine's error handler, when the device cannot be had; nothing stays open then.
    bool open(int deviceId, bool armed);
    // Shows the level of every buffer back from the device on the record tracks' meters, clears
    // the meters of tracks no longer set to record, queues the buffers again, and hears the input
    // as the monitors want now. False (and closed) when the device failed; that is shown.
    bool service(bool armed);
    // The faders, pans or monitors changed: heard from the output's next period.
    void valuesChanged(bool armed);
    // The input is heard through the output now.
    bool isHeard() const { return monitor_.isOpen(); }
    // Stops and releases the device and clears the meters it lit. Nothing is shown.
    void close();
    bool isOpen() const { return device_.isOpen(); }

private:
    bool openDevice();
    bool queue(int32_t number);
    void showBuffer(const WAVEHDR &header);
    void clearDroppedTracks();
    void freeBuffers();

    OvWaveMultitrack &engine_;
    ChannelMeterObserver &meters_;
    WaveHeaderSet headers_;
    int32_t next_ = 1; // the header the device gives back next
    int32_t channels_ = 1;
    int32_t shownFirst_ = 0; // record tracks whose meters were last lit
    int32_t shownSecond_ = 0;
    int deviceId_ = 0;
    bool live_ = false; // opened in the short periods monitoring wants
    IdleMonitor monitor_;
    // Last, so that it goes first: a device still open gives its headers back before their
    // memory goes.
    InputDevice device_;
};
