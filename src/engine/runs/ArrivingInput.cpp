/*
 * Feeds the input meters with the whole frames added to a header since the last look, with
 * measured_ as the byte position reached in header_.
 */
#include "engine/runs/ArrivingInput.h"

#include "engine/OvWaveMultitrack.h"
#include "engine/runs/MeterLevels.h"

#include <algorithm>

ArrivingInput::ArrivingInput(const OvWaveMultitrack &engine)
    : e_(engine)
{
}

void ArrivingInput::look(const WAVEHDR *header)
{
    if (header == nullptr) {
        return;
    }
    if (header != header_) {
        header_ = header;
        measured_ = 0;
    }
    const uint32_t frameBytes = static_cast<uint32_t>(std::max(channels_, 1)) * 2;
    const uint32_t recorded
        = std::min(header->dwBytesRecorded.load(std::memory_order_acquire), header->dwBufferLength);
    // A frame partly recorded waits: in stereo, 1002 bytes count as 1000.
    const uint32_t whole = recorded / frameBytes * frameBytes;
    if (whole <= measured_ || e_.oChannelMeter == nullptr) {
        return;
    }
    showInputLevels(e_, *e_.oChannelMeter,
                    reinterpret_cast<const int16_t *>(header->lpData + measured_),
                    (whole - measured_) / frameBytes, channels_);
    measured_ = whole;
}

void ArrivingInput::finish(const WAVEHDR &header)
{
    look(&header);
    // Forgotten so that the same header, when filled again, is measured from 0.
    header_ = nullptr;
    measured_ = 0;
}
