#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct soxr;

// Streams interleaved float frames from one rate to another at libsoxr's very-high quality. The
// converter keeps its filter state between blocks, so block joins leave no trace in the sound.
class RateConverter
{
public:
    // Nothing, and the reason in `error`, when libsoxr refuses the rates.
    static std::unique_ptr<RateConverter> create(double inRateHz, double outRateHz, int channels,
                                                 std::string &error);
    ~RateConverter();
    RateConverter(const RateConverter &) = delete;
    RateConverter &operator=(const RateConverter &) = delete;

    // Converts `frames` frames, appending what comes out to `out`; frames = 0 drains the
    // filter at the end of the input. False, with the reason, when libsoxr fails.
    bool convert(const float *in, size_t frames, std::vector<float> &out, std::string &error);

private:
    RateConverter(soxr *converter, double ratio, int channels);

    soxr *converter_ = nullptr;
    double ratio_ = 1;
    int channels_ = 0;
};
