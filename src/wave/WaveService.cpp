#include "wave/WaveService.h"

#include <cstdlib>
#include <string_view>

std::unique_ptr<WaveService> createVirtualWaveService(bool withDevices);
std::unique_ptr<WaveService> createPortAudioWaveService();
std::unique_ptr<WaveService> createPipeWireWaveService();

std::unique_ptr<WaveService> WaveService::create()
{
    const char *choice = std::getenv("TAMRIX_AUDIO");
    const std::string_view backend = choice ? choice : "";
    if (backend == "virtual")
        return createVirtualWaveService(true);
    if (backend == "none")
        return createVirtualWaveService(false);
    if (backend == "portaudio")
        return createPortAudioWaveService();
    if (auto pipeWire = createPipeWireWaveService())
        return pipeWire;
    // Asked for by name, PipeWire without a server is no devices, as PortAudio without one is.
    if (backend == "pipewire")
        return createVirtualWaveService(false);
    return createPortAudioWaveService();
}

std::string_view capabilityName(std::string_view name)
{
    constexpr size_t room = sizeof(WAVEINCAPS::szPname) - 1;
    if (name.size() <= room)
        return name;
    // With 30 ASCII letters and a two-byte character, name[31] is a continuation byte, so end
    // drops to 30 and the character goes whole.
    size_t end = room;
    // Continuation bytes are 10xxxxxx: back up to the first byte of the character cut through.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}
