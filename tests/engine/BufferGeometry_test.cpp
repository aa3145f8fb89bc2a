/*
 * Checks how the engine divides a stretch of time into buffers and blocks, how a run allocates its
 * memory from those figures, and how it waits for the device to give a buffer back. Settings go in
 * through the engine's setters, ComputeBufferGeometry turns them into a BufferGeometry or refuses
 * with a reason, and EngineRun sizes its mix buffer from the result. The waiting tests need no
 * sound device: they set the header flags themselves and use the host's tick count and yield
 * counters to see how the wait behaved.
 */
#include "EngineTestSupport.h"
#include "engine/runs/EngineRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

// A refusal is reported as a failure but does not end the test; the geometry returned is then the
// one from before.
BufferGeometry geometryFor(OvWaveMultitrack &engine, int32_t channelMode)
{
    std::string error;
    EXPECT_TRUE(engine.ComputeBufferGeometry(channelMode, error)) << error;
    return engine.bufferGeometry();
}

} // namespace

TEST(BufferGeometry, WorkedExample)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    engine.setTimeSlice(0.25f);
    engine.setSampleRate(44100);
    engine.setNoOfBuffers(8);
    engine.setBlockSize(1);
    // 0.25 s at 44100 Hz is 11025 frames, and an eighth of it is 1378.125, cut to 1378. Times 8
    // tracks that makes 11024 samples or 22048 bytes. The device side has 2 channels, so 2756
    // samples or 5512 bytes.
    const BufferGeometry g = geometryFor(engine, 2);
    EXPECT_EQ(g.framesPerBuffer, 1378);
    EXPECT_EQ(g.physicalBlockCount, 8);
    EXPECT_EQ(g.buffersPerBlock, 1);
    EXPECT_EQ(g.framesPerBlock, 1378);
    EXPECT_EQ(g.samplesPerBuffer, 11024);
    EXPECT_EQ(g.bytesPerBuffer, 22048);
    EXPECT_EQ(g.deviceChannels, 2);
    EXPECT_EQ(g.deviceBufferBytes, 5512);
    EXPECT_EQ(g.mixBufferSamples, 2756);
}

TEST(BufferGeometry, FiguresOfAFreshEngine)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    // These figures stand before anything is computed. The test of refused settings relies on
    // 88200 to see that nothing was overwritten.
    EXPECT_EQ(engine.bufferGeometry().deviceBufferBytes, 88200);
    EXPECT_EQ(engine.bufferGeometry().samplesPerBuffer, 352800);
    // The device check's quarter second at 32000 Hz.
    const BufferGeometry g = geometryFor(engine, engine.RecordMode());
    EXPECT_EQ(g.framesPerBuffer, 8000);
    EXPECT_EQ(g.deviceBufferBytes, 32000);
    EXPECT_EQ(g.physicalBlockCount, 4);
    EXPECT_EQ(g.buffersPerBlock, 2);
}

TEST(BufferGeometry, BlockSizeThatDoesNotDivideTheBufferCount)
{
    // The block size is lowered to the largest divisor of the buffer count that does not exceed
    // it. For 30 buffers and a size of 7 that is 6, giving 5 blocks; for 7 buffers and 5 it is 1.
    const struct
    {
        int32_t buffers, blockSize, used;
    } cases[] = {{8, 3, 2}, {6, 4, 3}, {30, 4, 3}, {30, 7, 6}, {10, 8, 5},
                 {2, 8, 2}, {7, 5, 1}, {8, 8, 8},  {32, 8, 8}, {9, 1, 1}};
    TestHost host;
    OvWaveMultitrack engine(host);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.buffers << " buffers, block size " << c.blockSize);
        engine.setNoOfBuffers(c.buffers);
        engine.setBlockSize(c.blockSize);
        const BufferGeometry g = geometryFor(engine, 2);
        EXPECT_EQ(g.buffersPerBlock, c.used);
        // No buffer may be left without a block, nor a block be partly filled.
        EXPECT_EQ(g.physicalBlockCount * g.buffersPerBlock, c.buffers);
        EXPECT_EQ(engine.PhysicalBlockCount(), c.buffers / c.used);
    }
}

TEST(BufferGeometry, DeviceSideFollowsTheChannelMode)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    // Mode 2 alone means two channels. Other values, even negative ones, count as mono instead of
    // being refused.
    for (int32_t mode : {0, 1, 2, 3, 7, -1, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(mode);
        const BufferGeometry g = geometryFor(engine, mode);
        EXPECT_EQ(g.deviceChannels, mode == 2 ? 2 : 1);
        EXPECT_EQ(g.deviceBufferBytes, g.framesPerBuffer * 2 * g.deviceChannels);
        EXPECT_EQ(g.mixBufferSamples * 2, g.deviceBufferBytes);
    }
}

TEST(BufferGeometry, UnusableSettingsAreRefusedWithAReason)
{
    // Tracks and frame size are changed together in the last two cases, so that the track count is
    // what is refused and not a mismatch between the two. With 32 buffers, 0.0001 s at 32000 Hz is
    // 3.2 frames, a tenth of a frame for each buffer.
    const struct
    {
        const char *name;
        std::function<void(OvWaveMultitrack &)> set;
    } cases[] = {
        {"no buffers", [](auto &e) { e.setNoOfBuffers(0); }},
        {"negative buffers", [](auto &e) { e.setNoOfBuffers(-8); }},
        {"too many buffers", [](auto &e) { e.setNoOfBuffers(MaxNoOfBuffers + 1); }},
        {"no time", [](auto &e) { e.setTimeSlice(0.0f); }},
        {"negative time", [](auto &e) { e.setTimeSlice(-2.0f); }},
        {"time not a number", [](auto &e) { e.setTimeSlice(std::nanf("")); }},
        {"infinite time", [](auto &e) { e.setTimeSlice(std::numeric_limits<float>::infinity()); }},
        {"endless time", [](auto &e) { e.setTimeSlice(1e9f); }},
        {"less than a frame per buffer",
         [](auto &e) { e.setTimeSlice(0.0001f), e.setNoOfBuffers(32); }},
        {"frame size apart from tracks", [](auto &e) { e.setFrameSize(7); }},
        {"no tracks", [](auto &e) { e.setNoOfTracks(0), e.setFrameSize(0); }},
        {"nine tracks", [](auto &e) { e.setNoOfTracks(9), e.setFrameSize(9); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        OvWaveMultitrack engine(host);
        c.set(engine);
        std::string error;
        EXPECT_FALSE(engine.ComputeBufferGeometry(2, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(engine.bufferGeometry().deviceBufferBytes, 88200) << "geometry untouched";
    }
}

TEST(RunStructures, BlocksBuffersAndMixBufferStartZeroed)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    engine.setNoOfTracks(3);
    engine.setFrameSize(3);
    EngineRun run(engine);
    // Four blocks of 30 samples with 15 to a buffer: two buffers a block, each with 5 frames of 3
    // tracks.
    ASSERT_TRUE(run.AllocatePhysicalBlocks(4, 30, 15));
    for (int32_t b = 1; b <= 4; ++b) {
        EXPECT_EQ(run.physicalBlock(b).data, std::vector<int16_t>(30, 0));
        EXPECT_EQ(run.physicalBlock(b).samplesPerBuffer, 15);
        EXPECT_FALSE(run.physicalBlock(b).loaded);
    }
    // With true each buffer gets one peak per track, with false none. The second call replaces the
    // buffers of the first.
    run.AllocateLogicalBuffers(8, true);
    EXPECT_EQ(run.logicalBuffer(8).peaks, std::vector<int32_t>(3, 0));
    run.AllocateLogicalBuffers(8, false);
    EXPECT_TRUE(run.logicalBuffer(1).peaks.empty());

    std::string error;
    // Has to come before AllocateMixBuffer, which takes its size from the geometry.
    ASSERT_TRUE(run.useGeometry(1, error)) << error;
    ASSERT_TRUE(run.AllocateMixBuffer());
    EXPECT_EQ(int64_t(run.mixBuffer().size()), engine.bufferGeometry().mixBufferSamples);

    EXPECT_FALSE(run.AllocatePhysicalBlocks(-1, 10, 10));
    // A size this large must come back as a refusal, not as an overflowing product or an
    // exception.
    EXPECT_FALSE(run.AllocatePhysicalBlocks(2, std::numeric_limits<int64_t>::max(), 10));
    EXPECT_FALSE(run.AllocatePhysicalBlocks(MaxNoOfBuffers + 1, 10, 10));
}

TEST(RunStructures, WaveBufferIsOwnedByItsHeader)
{
    WaveHeaderSet headers;
    headers.create(2);
    WaveHeader &h = headers(2);
    // Flags left from an earlier use; allocating has to clear them.
    h.header.dwFlags = WHDR_PREPARED | WHDR_INQUEUE;
    ASSERT_TRUE(AllocateWaveBuffer(h, 5512));
    EXPECT_EQ(h.header.lpData, h.memory.data());
    EXPECT_EQ(h.header.dwBufferLength, 5512u);
    EXPECT_EQ(h.header.dwFlags, 0u);
    EXPECT_EQ(h.memory, std::vector<char>(5512, 0));

    FreeWaveBuffer(h);
    EXPECT_EQ(h.header.lpData, nullptr);
    EXPECT_EQ(h.header.dwBufferLength, 0u);
    // A capacity of 0 shows that the memory was given back, which a mere clear of the vector would
    // not do.
    EXPECT_EQ(h.memory.capacity(), 0u);
    EXPECT_FALSE(AllocateWaveBuffer(h, -1));
    EXPECT_FALSE(AllocateWaveBuffer(h, MaxBufferMemoryBytes + 1));
}

TEST(RunStructures, WaveFormatIsFilledForPcmOnly)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    WAVEFORMATEX format;
    // A value no mono or stereo format has, so a write by BuildWaveFormat would show.
    format.nChannels = 9;
    engine.BuildWaveFormat(format, 1, 22050);
    EXPECT_EQ(format.nChannels, 9) << "untouched before Setup chooses PCM";

    engine.Setup();
    engine.BuildWaveFormat(format, 1, 22050);
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    // One 16-bit channel is 2 bytes a frame, and 22050 frames make 44100 bytes a second. In stereo
    // it is 4 bytes, and 44100 frames make 176400.
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);
    engine.BuildWaveFormat(format, 2, 44100);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
}

TEST(WaitForCallBack, ReturnsAtOnceWhenTheHeaderIsOutOfTheDevicesHands)
{
    const struct
    {
        // The wait ends when the wanted bit is set or when the header is not in the device's
        // queue. The third case is still queued but has its wanted bit; the first two lack the bit
        // but are not queued.
        uint32_t flags, wanted;
    } cases[] = {{0, WHDR_DONE},
                 {WHDR_PREPARED, WHDR_DONE},
                 {WHDR_PREPARED | WHDR_INQUEUE, WHDR_PREPARED},
                 {WHDR_DONE | WHDR_PREPARED, WHDR_DONE}};
    for (const auto &c : cases) {
        TestHost host;
        OvWaveMultitrack engine(host);
        std::atomic<uint32_t> flags {c.flags};
        EXPECT_TRUE(engine.WaitForCallBack(flags, c.wanted)) << c.flags;
        EXPECT_EQ(host.yields, 0);
    }
}

TEST(WaitForCallBack, SleepsUntilTheDoneBitArrives)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    host.ticks = 100; // reset by the wait
    std::atomic<uint32_t> flags {WHDR_PREPARED | WHDR_INQUEUE};
    // Plays the device: after 30 ms it takes the header out of the queue and sets the done bit in
    // one store, so the wait cannot see a state in between.
    std::thread device([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        flags.store(WHDR_PREPARED | WHDR_DONE, std::memory_order_release);
    });
    EXPECT_TRUE(engine.WaitForCallBack(flags, WHDR_DONE));
    device.join();
    EXPECT_GE(host.yields, 1);
    // About 30 sleeps of a millisecond fit into the delay. A loop that tested the flags without
    // sleeping would go far beyond 40.
    EXPECT_LE(host.yields, 40) << "each test of the flags is followed by a sleep";
    EXPECT_GE(host.longestSleepAsked.count(), 1);
    EXPECT_LE(host.longestSleepAsked.count(), 50);
}

TEST(WaitForCallBack, GivesUpAfterFiveTicks)
{
    TestHost host;
    OvWaveMultitrack engine(host);
    // Each yield moves the clock on by one tick, so the timeout is reached without real waiting.
    // Five ticks are still allowed and the sixth ends the wait, hence 6 yields.
    host.onYield = [&] { ++host.ticks; };
    std::atomic<uint32_t> flags {WHDR_PREPARED | WHDR_INQUEUE};
    EXPECT_FALSE(engine.WaitForCallBack(flags, WHDR_DONE));
    EXPECT_EQ(host.ticks, 6);
    EXPECT_EQ(host.yields, 6);
}
