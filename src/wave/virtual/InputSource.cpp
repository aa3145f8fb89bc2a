/*
 * Makes the stereo blocks the card's input hears when it does not hear the card itself: sines, a
 * sound held in memory, or silence. makeInputSource picks the source when the input opens, and
 * each read then carries on from the position the object kept. That position has no lock, so one
 * thread at a time may call read.
 */
#include "wave/virtual/InputSource.h"

#include "wave/virtual/VirtualConfig.h"
#include "wave/virtual/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <numbers>

namespace {

constexpr double HalfScale = 16384.0;
constexpr double TwoPi = 2 * std::numbers::pi;

} // namespace

// The step is in radians per frame: 441 Hz at 44100 Hz gives TwoPi / 100, one cycle every 100
// frames.
ToneSource::ToneSource(double leftHz, double rightHz, uint32_t rate)
    : step_ {TwoPi * leftHz / rate, TwoPi * rightHz / rate}
{
}

void ToneSource::read(int16_t *stereo, size_t frames) noexcept
{
    for (size_t i = 0; i < frames; ++i) {
        for (int side = 0; side < 2; ++side) {
            const double value = std::round(HalfScale * std::sin(phase_[side]));
            stereo[i * 2 + side] = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
            // Wrapping at a full turn keeps the phase small, so a long recording does not lose
            // precision in the sine.
            phase_[side] = std::fmod(phase_[side] + step_[side], TwoPi);
        }
    }
}

SoundSource::SoundSource(std::vector<int16_t> samples, uint16_t channels)
    : samples_(std::move(samples))
    , channels_(channels)
{
}

void SoundSource::read(int16_t *stereo, size_t frames) noexcept
{
    const size_t total = samples_.size() / channels_;
    // The inner min keeps the subtraction from wrapping below zero. With 1000 frames in all, 900
    // delivered and 256 wanted, 100 are copied and 156 zeroed.
    const size_t available = std::min(frames, total - std::min(next_, total));
    for (size_t i = 0; i < available; ++i) {
        const int16_t *frame = &samples_[(next_ + i) * channels_];
        stereo[i * 2] = frame[0];
        stereo[i * 2 + 1] = frame[channels_ - 1];
    }
    std::memset(stereo + available * 2, 0, (frames - available) * 2 * sizeof(int16_t));
    next_ += available;
}

void SilenceSource::read(int16_t *stereo, size_t frames) noexcept
{
    std::memset(stereo, 0, frames * 2 * sizeof(int16_t));
}

std::unique_ptr<InputSource> makeInputSource(const VirtualConfig &config, uint32_t rate)
{
    switch (config.input) {
    case VirtualConfig::Input::Loopback:
        return nullptr;
    case VirtualConfig::Input::Silence:
        return std::make_unique<SilenceSource>();
    case VirtualConfig::Input::Tone:
        return std::make_unique<ToneSource>(config.toneLeftHz, config.toneRightHz, rate);
    case VirtualConfig::Input::File:
        break;
    }
    std::string error;
    auto sound = readWav(config.inputFile, error);
    if (!sound) {
        std::cerr << "Tamrix: TAMRIX_VIRTUAL_INPUT: " << error << "; using loopback instead.\n";
        return nullptr;
    }
    // Nothing is resampled: a 22050 Hz file on a 44100 Hz input plays twice as fast, an octave up.
    if (sound->rate != rate)
        std::cerr << "Tamrix: TAMRIX_VIRTUAL_INPUT: " << config.inputFile << " is at "
                  << sound->rate << " Hz and is heard unchanged at the input's " << rate
                  << " Hz.\n";
    return std::make_unique<SoundSource>(std::move(sound->samples), sound->channels);
}
