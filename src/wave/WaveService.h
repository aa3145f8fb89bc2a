#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wave/StreamClock.h"

class InputTap;
class OutputMix;

// The wave audio service: device enumeration, open, prepare, queue and return of sound buffers,
// with the calls, result codes and header flag bits the engine was written against. One front
// (WaveFront.h) implements the calls over a small backend (WaveBackend.h): PortAudio for real
// devices or the built-in virtual sound card.
//
// Threading: every call is made from the engine's thread. Header flags and byte counts are
// atomics because the backend's audio thread sets them when it finishes a header.
//
// Headers: the size passed with a header is sizeof(WAVEHDR) (less gives MMSYSERR_INVALPARAM).
// A device that vanishes while open returns its queued headers done; write, add, start and
// restart then answer MMSYSERR_NODRIVER, while reset, unprepare and close still work.

using MMRESULT = int32_t;

enum : MMRESULT {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_INVALPARAM = 11,
    WAVERR_BADFORMAT = 32,
    WAVERR_STILLPLAYING = 33,
    WAVERR_UNPREPARED = 34,
};

// Device id of the system's default device of a direction.
constexpr int WAVE_MAPPER = -1;

// Header flag bits.
constexpr uint32_t WHDR_DONE = 1;
constexpr uint32_t WHDR_PREPARED = 2;
constexpr uint32_t WHDR_INQUEUE = 16;

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// Supported-format bits of the capability records: rate (1 = 11025, 2 = 22050, 4 = 44100 Hz),
// M/S mono or stereo, 08/16 bits per sample.
enum : uint32_t {
    WAVE_FORMAT_1M08 = 0x1,
    WAVE_FORMAT_1S08 = 0x2,
    WAVE_FORMAT_1M16 = 0x4,
    WAVE_FORMAT_1S16 = 0x8,
    WAVE_FORMAT_2M08 = 0x10,
    WAVE_FORMAT_2S08 = 0x20,
    WAVE_FORMAT_2M16 = 0x40,
    WAVE_FORMAT_2S16 = 0x80,
    WAVE_FORMAT_4M08 = 0x100,
    WAVE_FORMAT_4S08 = 0x200,
    WAVE_FORMAT_4M16 = 0x400,
    WAVE_FORMAT_4S16 = 0x800,
};

struct WAVEFORMATEX
{
    uint16_t wFormatTag = WAVE_FORMAT_PCM;
    uint16_t nChannels = 2;
    uint32_t nSamplesPerSec = 44100;
    uint32_t nAvgBytesPerSec = 44100 * 4;
    uint16_t nBlockAlign = 4;
    uint16_t wBitsPerSample = 16;
    uint16_t cbSize = 0;
};

// One buffer travelling between the engine and a device. The engine owns the header and its data
// and keeps both alive (and unmoved) from prepare until unprepare.
struct WAVEHDR
{
    char *lpData = nullptr;
    uint32_t dwBufferLength = 0; // bytes
    std::atomic<uint32_t> dwBytesRecorded {0}; // input: bytes filled so far
    uintptr_t dwUser = 0;
    std::atomic<uint32_t> dwFlags {0}; // WHDR_* bits
    uint32_t dwLoops = 0;
};

struct WAVEINCAPS
{
    char szPname[32] = {}; // product name, at most 31 characters and a terminating zero
    uint32_t dwFormats = 0; // WAVE_FORMAT_* bits
    uint16_t wChannels = 0;
};

struct WAVEOUTCAPS
{
    char szPname[32] = {};
    uint32_t dwFormats = 0;
    uint16_t wChannels = 0;
};

// The longest start of a UTF-8 name that fits szPname (31 bytes and the terminating zero)
// without ending inside a character.
std::string_view capabilityName(std::string_view name);

// What a device tells of itself beyond its capability record. Empty or 0 where it cannot tell.
struct WaveDeviceDetails
{
    std::string hostApi; // the sound system the device belongs to, as that system names itself
    uint32_t defaultRate = 0; // Hz; for a sound server, the rate its graph runs at
    // A sound server's graph runs at defaultRate whatever the stream's rate: a stream at another
    // rate is converted on its way, with a delay of its own.
    bool runsAtOwnRate = false;
    // What names the device from one session to the next, with hostApi, where the whole name
    // shown may change or be shared (a sound server's node name); empty: the whole name does.
    // The settings keep the device chosen by it, the id being only a hint.
    std::string persistentName;
    // An input that hears the card's own output (a loopback): monitoring it would feed back.
    bool hearsOutput = false;
};

// Opaque handles; a handle not returned by an open call (or already closed) gives
// MMSYSERR_INVALHANDLE.
using HWAVEIN = uint32_t;
using HWAVEOUT = uint32_t;

// How the engine buffers the streams it opens next (WaveService::setBufferHint).
struct WaveBufferHint
{
    uint32_t framesPerHeader = 0; // 0: no hint
    uint32_t headers = 0;
    // The run lines up what comes in with what goes out by the streams' clocks (an overdub, a
    // calibration): a backend then chooses the periods its clocks are stamped best in.
    bool timed = false;
    // The output is mixed on the audio thread (WaveService::setOutputMix), so the device's
    // periods and latency, not the headers, set how soon a fader is heard: a backend then keeps
    // both short whatever the headers' length.
    bool live = false;
};

class WaveService
{
public:
    virtual ~WaveService() = default;

    // The backend chosen by TAMRIX_AUDIO: "virtual" the virtual sound card, "none" no devices,
    // "portaudio" PortAudio, "pipewire" a PipeWire server's devices (none without a server);
    // anything else (or unset) PipeWire when a server answers, PortAudio otherwise.
    static std::unique_ptr<WaveService> create();
    virtual uint32_t waveInGetNumDevs() = 0;
    virtual uint32_t waveOutGetNumDevs() = 0;
    virtual MMRESULT waveInGetDevCapsA(int deviceId, WAVEINCAPS *caps, uint32_t size) = 0;
    virtual MMRESULT waveOutGetDevCapsA(int deviceId, WAVEOUTCAPS *caps, uint32_t size) = 0;
    // A device's whole product name in UTF-8, of which szPname holds only the first 31 bytes:
    // the end of a name ("... (hw:1,0)") is often what tells two cards apart. Empty when the id
    // names no device. By default the capability record's name.
    virtual std::string waveInGetDevName(int deviceId)
    {
        WAVEINCAPS caps;
        return waveInGetDevCapsA(deviceId, &caps, sizeof caps) == MMSYSERR_NOERROR
            ? std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname))
            : std::string();
    }
    virtual std::string waveOutGetDevName(int deviceId)
    {
        WAVEOUTCAPS caps;
        return waveOutGetDevCapsA(deviceId, &caps, sizeof caps) == MMSYSERR_NOERROR
            ? std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname))
            : std::string();
    }

    // What the device of that id tells of itself; empty when the id names no device.
    virtual WaveDeviceDetails inputDeviceDetails(int) { return {}; }
    virtual WaveDeviceDetails outputDeviceDetails(int) { return {}; }

    virtual MMRESULT waveOutOpen(HWAVEOUT *handle, int deviceId, const WAVEFORMATEX *format) = 0;
    virtual MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size) = 0;
    virtual MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR *header, uint32_t size) = 0;
    virtual MMRESULT waveOutPause(HWAVEOUT handle) = 0;
    virtual MMRESULT waveOutRestart(HWAVEOUT handle) = 0;
    virtual MMRESULT waveOutReset(HWAVEOUT handle) = 0;
    virtual MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR *header, uint32_t size) = 0;
    virtual MMRESULT waveOutClose(HWAVEOUT handle) = 0;

    virtual MMRESULT waveInOpen(HWAVEIN *handle, int deviceId, const WAVEFORMATEX *format) = 0;
    virtual MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size) = 0;
    virtual MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR *header, uint32_t size) = 0;
    virtual MMRESULT waveInStart(HWAVEIN handle) = 0;
    virtual MMRESULT waveInStop(HWAVEIN handle) = 0;
    virtual MMRESULT waveInReset(HWAVEIN handle) = 0;
    virtual MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR *header, uint32_t size) = 0;
    virtual MMRESULT waveInClose(HWAVEIN handle) = 0;

    // Sleeps until any header of any open device completes, or the timeout passes. Returns true
    // when a completion happened since the last call returned. Never spins.
    virtual bool waitForCompletion(std::chrono::milliseconds timeout) = 0;

    // Underruns: each time an output that had been playing ran out of queued headers (one
    // stretch of silence counts once; silence while paused or before the first header does
    // not count). Overruns: each stretch in which a started input had sound and no header to
    // put it in. Counted since the device was opened; 0 for a handle not open.
    virtual uint64_t underrunCount(HWAVEOUT handle) const = 0;
    virtual uint64_t overrunCount(HWAVEIN handle) const = 0;

    // True once the device has played out every frame of the headers written to it: a header
    // comes back done as soon as the device has taken its data, which a sound server or a card
    // may hold for a while before it is heard, and closing the output drops what it still holds.
    // Wakes waitForCompletion() when it turns true. True for a lost device and for a handle not
    // open.
    virtual bool outputDrained(HWAVEOUT handle) const = 0;

    // The clock of an open output or input stream: the stamps of the periods it handed over
    // since the last call (ClockStamp), appended to `into`; returns how many. A service or
    // device without a clock, or a handle not open, gives none.
    virtual size_t takeClockStamps(uint32_t handle, std::vector<ClockStamp> &into)
    {
        (void)handle;
        (void)into;
        return 0;
    }
    // The clock of an open output or input stream now, on the scale of its stamps' times: with
    // the latest stamp it tells which frame the listener hears at this moment. 0 for a handle
    // not open or a device that cannot tell.
    virtual double streamTime(uint32_t handle) const
    {
        (void)handle;
        return 0;
    }
    // The engine's buffering for the streams opened from now on: headers of framesPerHeader
    // frames, `headers` of them queued. A backend that chooses its device's period follows it,
    // so that the buffer settings set the delay through the device too. 0 frames: no hint.
    virtual void setBufferHint(const WaveBufferHint &hint) { (void)hint; }
    // The headers written to an open output from now on hold the frames `mix` turns into the
    // device's on the audio thread (OutputMix), or plain device frames again with null. The mix
    // stays alive until it is taken off or the handle is closed. False, changing nothing, for a
    // handle not open or a service that cannot mix late: the engine then mixes the headers.
    virtual bool setOutputMix(HWAVEOUT handle, OutputMix *mix)
    {
        (void)handle;
        (void)mix;
        return false;
    }
    // `tap` hears every period an open input captures from now on (InputTap), null none; it
    // stays alive until it is taken off or the handle is closed. False, changing nothing, for a
    // handle not open or a service that cannot.
    virtual bool setInputTap(HWAVEIN handle, InputTap *tap)
    {
        (void)handle;
        (void)tap;
        return false;
    }
    // Periods in which the device of an open handle itself ran dry or overflowed because the
    // machine served it too late (unlike underrunCount and overrunCount, with headers queued);
    // 0 for a handle not open or a device that cannot tell.
    virtual uint64_t deviceXrunCount(uint32_t handle) const
    {
        (void)handle;
        return 0;
    }
};
