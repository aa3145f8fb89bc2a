#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct VirtualConfig;

// What the virtual card's input hears, other than its own output: stereo frames made on
// demand from the card's clock thread. Sources advance only by what they deliver, so a
// recording always begins at the start of the tone or the file.
class InputSource
{
public:
    virtual ~InputSource() = default;
    // Fills `frames` interleaved stereo frames. Lock-free, allocates nothing.
    virtual void read(int16_t *stereo, size_t frames) noexcept = 0;
};

// Sines at half full scale, left and right at their own frequencies, both starting at phase 0.
class ToneSource : public InputSource
{
public:
    ToneSource(double leftHz, double rightHz, uint32_t rate);
    void read(int16_t *stereo, size_t frames) noexcept override;

private:
    double step_[2];
    double phase_[2] = {0, 0};
};

// A sound read into memory beforehand, then silence.
class SoundSource : public InputSource
{
public:
    // `samples` interleaved with `channels` (1 or 2) per frame; mono is heard on both sides.
    SoundSource(std::vector<int16_t> samples, uint16_t channels);
    void read(int16_t *stereo, size_t frames) noexcept override;

private:
    std::vector<int16_t> samples_;
    uint16_t channels_;
    size_t next_ = 0; // next frame
};

class SilenceSource : public InputSource
{
public:
    void read(int16_t *stereo, size_t frames) noexcept override;
};

// The source the configuration asks for at `rate`, or nothing for loopback (which the card
// serves from its own output). A file that cannot be used is reported on stderr and loopback
// takes its place.
std::unique_ptr<InputSource> makeInputSource(const VirtualConfig &config, uint32_t rate);
