#pragma once

#include "wave/WaveBackend.h"
#include "wave/virtual/VirtualConfig.h"
#include "wave/virtual/VirtualDriver.h"

#include <memory>
#include <mutex>

// The virtual sound card: one input and one output device named "Virtual Sound Card", or none
// at all, behaving as the configuration says (see docs/audio-environment.md).
//
// It accepts 16-bit PCM, mono or stereo, at 8000 to 192000 Hz; both directions run on one clock,
// so while one direction is open the other must use the same rate. Each direction can be open
// once at a time.
class VirtualCard : public WaveBackend
{
public:
    static constexpr const char *DeviceName = "Virtual Sound Card";
    // The capability bits: every 16-bit format of the table, none of the 8-bit ones.
    static constexpr uint32_t SupportedFormats = WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16
        | WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;

    VirtualCard(const VirtualConfig &config, VirtualDriver::Pacing pacing);
    ~VirtualCard() override;

    uint32_t count(WaveDirection direction) const override;
    bool has(WaveDirection direction, int deviceId) const override;
    std::string name(WaveDirection direction, int deviceId) const override;
    std::optional<WaveDeviceCaps> describe(WaveDirection direction, int deviceId) const override;
    WaveDeviceDetails details(WaveDirection direction, int deviceId) const override;
    Opened open(int deviceId, const WAVEFORMATEX &format, OutputQueue &queue) override;
    Opened open(int deviceId, const WAVEFORMATEX &format, InputQueue &queue) override;

    // Any thread. A hand-driven card only: moves its clock on by `frames` frames at once.
    void advance(size_t frames);
    // Any thread. Pulls the card out: open streams fail as a vanished device does, and the card
    // lists no devices any more.
    void unplug();

private:
    class Stream;

    bool hasDevice(WaveDirection direction) const; // with the lock held
    MMRESULT checkOpen(WaveDirection direction, int deviceId, const WAVEFORMATEX &format) const;
    // A stream closed: the driver goes on with what is still open.
    void detach(WaveDirection direction);
    void restartDriver();

    const VirtualConfig config_;
    // The front's calls and the test's advance() and unplug(); the card's clock never takes it.
    mutable std::mutex mutex_;
    VirtualDriver::Streams open_; // what is open: the driver serves exactly this
    bool unplugged_ = false;
    VirtualDriver driver_; // last: stops before the streams it serves go away
};
