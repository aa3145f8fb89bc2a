#pragma once

// What the record and overdub tests share on top of RunTestSupport.h: a host that drives a
// hand-driven virtual card, the settings those tests run with, the tone the card's input makes,
// and a reader for what a run left in the recording file.

#include "EngineTestSupport.h"
#include "RunTestSupport.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace recordtest {

// 0.2 s at 11025 Hz over 4 buffers, 2 buffers to a block: small blocks, so a few hundred
// milliseconds of sound cover several of them.
constexpr int Rate = 11025;
constexpr int Tracks = 8;
constexpr float TimeSlice = 0.2f;
constexpr int Buffers = 4;
constexpr int BlockSize = 2;
constexpr int64_t FramesPerBuffer = 551; // 2205 frames held, integer-divided by 4 buffers
constexpr int64_t FramesPerBlock = FramesPerBuffer * BlockSize;
constexpr int64_t BlockBytes = FramesPerBlock * Tracks * 2;
constexpr int64_t SamplesStart = 3000; // byte offset of frame 1

// The card's clock moves a quarter of a buffer at every yield of the run: the run sees each
// buffer come back a few passes apart, as it would in real time, and never falls behind, so the
// output never runs dry and the input never loses sound.
class HandDrivenHost : public runtest::RunHost
{
public:
    explicit HandDrivenHost(VirtualWaveService &card, int64_t step = FramesPerBuffer / 4)
        : RunHost(&card)
        , card_(card)
        , step_(step)
    {
    }

    void yield(std::chrono::milliseconds) override
    {
        ++yields;
        if (onYield) {
            onYield();
        }
        card_.advance(static_cast<size_t>(step_));
        advanced += step_;
    }

    int64_t advanced = 0; // frames the card has moved on

private:
    VirtualWaveService &card_;
    int64_t step_;
};

// The settings of every record and overdub test, the chosen record tracks, then Setup.
inline void configure(OvWaveMultitrack &engine, std::initializer_list<int> recordTracks,
                      int recordMode = 2)
{
    engine.setTimeSlice(TimeSlice);
    engine.setNoOfBuffers(Buffers);
    engine.setBlockSize(BlockSize);
    engine.setWindowsFileBuffering(true);
    engine.setRecordMode(recordMode);
    for (int t = 1; t <= engine.NoOfTracks(); ++t) {
        engine.setTrackRecordSetting(t, 0);
    }
    for (int t : recordTracks) {
        engine.setTrackRecordSetting(t, -1);
    }
    engine.Setup();
}

// The virtual card's tone: a sine at half full scale from phase 0, one frame after another.
inline std::vector<int16_t> tone(double hz, int64_t frames)
{
    const double step = 2 * std::numbers::pi * hz / Rate;
    double phase = 0;
    std::vector<int16_t> samples;
    for (int64_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<int16_t>(std::round(16384.0 * std::sin(phase))));
        phase = std::fmod(phase + step, 2 * std::numbers::pi);
    }
    return samples;
}

// A recording file as bytes: its header and its frames.
struct RecordingFile
{
    std::vector<uint8_t> bytes;

    int64_t length() const { return int64_t(bytes.size()); }
    std::vector<uint8_t> header() const
    {
        return {bytes.begin(), bytes.begin() + std::min<int64_t>(length(), WaveFileHeader::Size)};
    }
    runtest::Samples samples() const
    {
        runtest::Samples s {Tracks, {}};
        for (int64_t at = SamplesStart; at + 1 < length(); at += 2) {
            s.data.push_back(int16_t(bytes[size_t(at)] | bytes[size_t(at + 1)] << 8));
        }
        return s;
    }
};

inline RecordingFile readRecording(const std::string &path)
{
    return {readAll(path)};
}

// Counts what the card lost while a run went on: the input's overruns and the output's underruns,
// read at the run's first reset, while both devices are still open and nothing has yet been
// thrown away on purpose.
class DropoutCounter : public runtest::FailingWaveService
{
public:
    using FailingWaveService::FailingWaveService;

    MMRESULT waveInOpen(HWAVEIN *handle, int id, const WAVEFORMATEX *format) override
    {
        const MMRESULT rc = FailingWaveService::waveInOpen(handle, id, format);
        input_ = rc == MMSYSERR_NOERROR ? *handle : 0;
        return rc;
    }
    MMRESULT waveOutOpen(HWAVEOUT *handle, int id, const WAVEFORMATEX *format) override
    {
        const MMRESULT rc = FailingWaveService::waveOutOpen(handle, id, format);
        output_ = rc == MMSYSERR_NOERROR ? *handle : 0;
        return rc;
    }
    MMRESULT waveOutReset(HWAVEOUT handle) override
    {
        takeCounts();
        return FailingWaveService::waveOutReset(handle);
    }
    MMRESULT waveInReset(HWAVEIN handle) override
    {
        takeCounts();
        return FailingWaveService::waveInReset(handle);
    }

    bool counted = false;
    uint64_t overruns = 0;
    uint64_t underruns = 0;

private:
    void takeCounts()
    {
        if (counted) {
            return;
        }
        counted = true;
        overruns = input_ != 0 ? overrunCount(input_) : 0;
        underruns = output_ != 0 ? underrunCount(output_) : 0;
    }

    HWAVEIN input_ = 0;
    HWAVEOUT output_ = 0;
};

} // namespace recordtest
