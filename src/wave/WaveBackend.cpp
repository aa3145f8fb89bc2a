/*
 * Stands in for a sound system where there is none: a backend that counts no devices and names,
 * describes and opens none, given out by noDevices() as a plain WaveBackend.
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
        // WaveFront does not get this far, since has() is false for every id, WAVE_MAPPER
        // included.
        return refused(MMSYSERR_BADDEVICEID);
    }
    Opened open(int, const WAVEFORMATEX &, InputQueue &) override
    {
        return refused(MMSYSERR_BADDEVICEID);
    }
};

} // namespace

std::unique_ptr<WaveBackend> noDevices()
{
    return std::make_unique<NoDevices>();
}
