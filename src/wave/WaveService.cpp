#include "WaveService.h"

#include <cstdlib>
#include <string_view>

std::unique_ptr<WaveService> createVirtualWaveService(bool withDevices);
std::unique_ptr<WaveService> createPortAudioWaveService();

std::unique_ptr<WaveService> WaveService::create()
{
    const char *choice = std::getenv("TAMRIX_AUDIO");
    const std::string_view backend = choice ? choice : "";
    if (backend == "virtual")
        return createVirtualWaveService(true);
    if (backend == "none")
        return createVirtualWaveService(false);
    return createPortAudioWaveService();
}
