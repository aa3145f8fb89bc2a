#pragma once

#include "wave/WaveFront.h"

#include <map>
#include <set>
#include <string>

// Devices that can describe themselves (except the ids listed in failingCaps) but never open.
class FakeDevices : public WaveBackend
{
public:
    FakeDevices(uint32_t inputs, uint32_t outputs)
        : inputs_(inputs)
        , outputs_(outputs)
    {
    }

    std::set<int> failingCaps;
    // Whole names of input and output devices by id (-1: the default device's); the others have
    // only their capability record's name.
    std::map<int, std::string> wholeInputNames;
    std::map<int, std::string> wholeOutputNames;
    std::string hostApi; // of every device
    // Capability records asked for: a real card is opened once a format for each.
    mutable int described = 0;
    uint32_t serverRate = 0; // a sound server's rate, which it converts every stream to; 0: none

    uint32_t count(WaveDirection direction) const override
    {
        return direction == WaveDirection::Input ? inputs_ : outputs_;
    }
    bool has(WaveDirection direction, int id) const override
    {
        return id >= 0 && uint32_t(id) < count(direction);
    }
    std::string name(WaveDirection direction, int id) const override
    {
        const auto &names = direction == WaveDirection::Input ? wholeInputNames : wholeOutputNames;
        if (const auto whole = names.find(id); whole != names.end())
            return whole->second;
        const auto caps = capsOf(direction, id);
        return caps ? caps->name : std::string();
    }
    std::optional<WaveDeviceCaps> describe(WaveDirection direction, int id) const override
    {
        ++described;
        return capsOf(direction, id);
    }
    std::optional<WaveDeviceCaps> capsOf(WaveDirection direction, int id) const
    {
        if (!has(direction, id) || failingCaps.count(id))
            return std::nullopt;
        const char *prefix = direction == WaveDirection::Input ? "In " : "Out ";
        return WaveDeviceCaps {prefix + std::to_string(id), 2, WAVE_FORMAT_4S16};
    }
    WaveDeviceDetails details(WaveDirection direction, int id) const override
    {
        WaveDeviceDetails details;
        if (has(direction, id)) {
            details.hostApi = hostApi;
            details.defaultRate = serverRate;
            details.runsAtOwnRate = serverRate != 0;
        }
        return details;
    }
    Opened open(int, const WAVEFORMATEX &, OutputQueue &) override
    {
        return refused(MMSYSERR_NODRIVER);
    }
    Opened open(int, const WAVEFORMATEX &, InputQueue &) override
    {
        return refused(MMSYSERR_NODRIVER);
    }

private:
    uint32_t inputs_;
    uint32_t outputs_;
};

// A wave service on the fake devices.
class FakeWaveService : public WaveFront
{
public:
    FakeWaveService(uint32_t inputs, uint32_t outputs)
        : WaveFront(std::make_unique<FakeDevices>(inputs, outputs))
        , failingCaps(devices().failingCaps)
        , wholeInputNames(devices().wholeInputNames)
        , wholeOutputNames(devices().wholeOutputNames)
        , hostApi(devices().hostApi)
        , serverRate(devices().serverRate)
    {
    }

    int described() const { return devices().described; }

    std::set<int> &failingCaps;
    std::map<int, std::string> &wholeInputNames;
    std::map<int, std::string> &wholeOutputNames;
    std::string &hostApi;
    uint32_t &serverRate;

private:
    // The cast relies on the constructor, which passes a FakeDevices as the backend.
    FakeDevices &devices() const { return static_cast<FakeDevices &>(backend()); }
};
