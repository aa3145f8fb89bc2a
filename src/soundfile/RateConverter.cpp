/*
 * Wraps one libsoxr stream for interleaved float samples. The factory builds the stream and hands
 * its ownership to the object, whose destructor frees it. Blocks then go through convert() in
 * playing order, each call continuing from the filter state the last one left, and a call with
 * zero frames comes last because it ends the input.
 */
#include "soundfile/RateConverter.h"

#include <soxr.h>

#include <cmath>

std::unique_ptr<RateConverter> RateConverter::create(double inRateHz, double outRateHz,
                                                     int channels, std::string &error)
{
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    soxr_error_t failure = nullptr;
    soxr_t converter
        = soxr_create(inRateHz, outRateHz, unsigned(channels), &failure, &io, &quality, nullptr);
    if (failure != nullptr) {
        error = std::string("rate conversion is not available: ") + failure;
        soxr_delete(converter);
        return nullptr;
    }
    return std::unique_ptr<RateConverter>(
        new RateConverter(converter, outRateHz / inRateHz, channels));
}

RateConverter::RateConverter(soxr *converter, double ratio, int channels)
    : converter_(converter)
    , ratio_(ratio)
    , channels_(channels)
{
}

RateConverter::~RateConverter()
{
    soxr_delete(converter_);
}

bool RateConverter::convert(const float *in, size_t frames, std::vector<float> &out,
                            std::string &error)
{
    const bool draining = frames == 0;
    size_t consumed = 0;
    for (;;) {
        // Asks for the expected output plus 1024 spare frames: 8192 frames from 44100 to 48000 Hz
        // give 8917 + 1024 = 9941. A draining call has just the 1024, so it repeats until a pass
        // leaves some unused.
        const size_t room = size_t(std::ceil(double(frames - consumed) * ratio_)) + 1024;
        const size_t start = out.size();
        out.resize(start + room * size_t(channels_));
        size_t used = 0, made = 0;
        // A null input is how libsoxr is told that no more sound follows.
        const float *from = draining ? nullptr : in + consumed * size_t(channels_);
        const soxr_error_t failure = soxr_process(converter_, from, frames - consumed, &used,
                                                  out.data() + start, room, &made);
        out.resize(start + made * size_t(channels_));
        if (failure != nullptr) {
            error = std::string("rate conversion failed: ") + failure;
            return false;
        }
        consumed += used;
        // The output had room to spare, so libsoxr has taken all it wanted.
        if (consumed == frames && made < room)
            return true;
    }
}
