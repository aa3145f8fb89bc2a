/*
 * Provides a backend that reports no devices and refuses every open, and the check of a wave
 * format against what the streams can carry: 8 or 16 bit PCM, mono or stereo.
 */
#include "wave/WaveBackend.h"

namespace {

class NoDevices : public WaveBackend
{
public:
    uint32_t count(WaveDirection) const override { return 0; }
    bool has(WaveDirection, int) const override { return false; }
    std::string name(WaveDirection, int) const override { return {}; }
    std::optional<WaveDeviceCaps> describe(WaveDirection, int) const override { return {}; }
    // The front opens only devices that are there.
    Opened open(int, const WAVEFORMATEX &, OutputQueue &) override
    {
        return refused(MMSYSERR_BADDEVICEID);
    }
    Opened open(int, const WAVEFORMATEX &, InputQueue &) override
    {
        return refused(MMSYSERR_BADDEVICEID);
    }
};

} // namespace

// The caller owns the backend, and can use it like any other without testing for null.
std::unique_ptr<WaveBackend> noDevices()
{
    return std::make_unique<NoDevices>();
}

MMRESULT checkFormat(const WAVEFORMATEX &format)
{
    const bool pcm = format.wFormatTag == WAVE_FORMAT_PCM;
    const bool channels = format.nChannels == 1 || format.nChannels == 2;
    const bool bits = format.wBitsPerSample == 8 || format.wBitsPerSample == 16;
    // The frame size must agree with the other fields, as 2 channels of 16 bits make 4 bytes.
    const bool block = format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
    if (!pcm || !channels || !bits || !block || format.nSamplesPerSec == 0)
        return WAVERR_BADFORMAT;
    return MMSYSERR_NOERROR;
}
