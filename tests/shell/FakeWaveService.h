#pragma once

#include "WaveService.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>

// A wave service with a fixed number of input and output devices that can describe themselves
// (except the ids listed in failingCaps) but never open.
class FakeWaveService : public WaveService
{
public:
    FakeWaveService(uint32_t inputs, uint32_t outputs)
        : m_inputs(inputs)
        , m_outputs(outputs)
    {
    }

    std::set<int> failingCaps;
    // Whole names of input devices by id; the others have only their capability record's name.
    std::map<int, std::string> wholeInputNames;

    std::string waveInGetDevName(int id) override
    {
        const auto found = wholeInputNames.find(id);
        return found != wholeInputNames.end() ? found->second : WaveService::waveInGetDevName(id);
    }

    uint32_t waveInGetNumDevs() override { return m_inputs; }
    uint32_t waveOutGetNumDevs() override { return m_outputs; }

    MMRESULT waveInGetDevCapsA(int id, WAVEINCAPS *caps, uint32_t) override
    {
        return describe(id, m_inputs, "In", caps);
    }
    MMRESULT waveOutGetDevCapsA(int id, WAVEOUTCAPS *caps, uint32_t) override
    {
        return describe(id, m_outputs, "Out", caps);
    }

    MMRESULT waveOutOpen(HWAVEOUT *, int, const WAVEFORMATEX *) override { return refused(); }
    MMRESULT waveOutPrepareHeader(HWAVEOUT, WAVEHDR *, uint32_t) override { return refused(); }
    MMRESULT waveOutWrite(HWAVEOUT, WAVEHDR *, uint32_t) override { return refused(); }
    MMRESULT waveOutPause(HWAVEOUT) override { return refused(); }
    MMRESULT waveOutRestart(HWAVEOUT) override { return refused(); }
    MMRESULT waveOutReset(HWAVEOUT) override { return refused(); }
    MMRESULT waveOutUnprepareHeader(HWAVEOUT, WAVEHDR *, uint32_t) override { return refused(); }
    MMRESULT waveOutClose(HWAVEOUT) override { return refused(); }
    MMRESULT waveInOpen(HWAVEIN *, int, const WAVEFORMATEX *) override { return refused(); }
    MMRESULT waveInPrepareHeader(HWAVEIN, WAVEHDR *, uint32_t) override { return refused(); }
    MMRESULT waveInAddBuffer(HWAVEIN, WAVEHDR *, uint32_t) override { return refused(); }
    MMRESULT waveInStart(HWAVEIN) override { return refused(); }
    MMRESULT waveInStop(HWAVEIN) override { return refused(); }
    MMRESULT waveInReset(HWAVEIN) override { return refused(); }
    MMRESULT waveInUnprepareHeader(HWAVEIN, WAVEHDR *, uint32_t) override { return refused(); }
    MMRESULT waveInClose(HWAVEIN) override { return refused(); }
    bool waitForCompletion(std::chrono::milliseconds) override { return false; }
    uint64_t underrunCount(HWAVEOUT) const override { return 0; }
    uint64_t overrunCount(HWAVEIN) const override { return 0; }
    bool outputDrained(HWAVEOUT) const override { return true; }

private:
    static MMRESULT refused() { return MMSYSERR_NODRIVER; }

    template<typename Caps>
    MMRESULT describe(int id, uint32_t count, const char *direction, Caps *caps) const
    {
        if (id < 0 || uint32_t(id) >= count || failingCaps.count(id))
            return MMSYSERR_BADDEVICEID;
        std::snprintf(caps->szPname, sizeof caps->szPname, "%s %d", direction, id);
        caps->dwFormats = WAVE_FORMAT_4S16;
        caps->wChannels = 2;
        return MMSYSERR_NOERROR;
    }

    uint32_t m_inputs;
    uint32_t m_outputs;
};
