/*
 * Gives the card tests a virtual card whose time moves only when a test advances it, together with
 * the headers that test plays or records. The open helpers return the handle that the write and
 * add helpers need, and those prepare a header before they queue it.
 */
#pragma once

#include "HeaderBuffer.h"
#include "wave/virtual/VirtualWaveService.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

constexpr uint32_t HeaderSize = sizeof(WAVEHDR);

// A hand-driven virtual card and the headers a test hands it.
class HandDrivenCard
{
public:
    explicit HandDrivenCard(VirtualConfig config = {})
        : card(config, VirtualDriver::Pacing::Manual)
    {
    }

    HeaderBuffer &newBuffer(size_t bytes)
    {
        // Each buffer is allocated separately, so the returned references and the queued header
        // addresses stay valid when the vector grows.
        buffers.push_back(std::make_unique<HeaderBuffer>(bytes));
        return *buffers.back();
    }

    HWAVEOUT openOutput(const WAVEFORMATEX &format)
    {
        HWAVEOUT handle = 0;
        EXPECT_EQ(card.waveOutOpen(&handle, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
        return handle;
    }
    HWAVEIN openInput(const WAVEFORMATEX &format)
    {
        HWAVEIN handle = 0;
        EXPECT_EQ(card.waveInOpen(&handle, WAVE_MAPPER, &format), MMSYSERR_NOERROR);
        return handle;
    }
    void write(HWAVEOUT out, HeaderBuffer &buffer)
    {
        ASSERT_EQ(card.waveOutPrepareHeader(out, &buffer.header, HeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveOutWrite(out, &buffer.header, HeaderSize), MMSYSERR_NOERROR);
    }
    void add(HWAVEIN in, HeaderBuffer &buffer)
    {
        ASSERT_EQ(card.waveInPrepareHeader(in, &buffer.header, HeaderSize), MMSYSERR_NOERROR);
        ASSERT_EQ(card.waveInAddBuffer(in, &buffer.header, HeaderSize), MMSYSERR_NOERROR);
    }

    VirtualWaveService card;
    std::vector<std::unique_ptr<HeaderBuffer>> buffers;
};
