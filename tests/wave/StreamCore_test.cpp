/*
 * Drives the output queue, the input queue, the completion signal and the ring buffer without a
 * sound card, with the tests standing in for the device. Headers are prepared and then queued;
 * calls to render or capture move samples through them, and the tests check the flags, byte counts
 * and samples that result. The two fixtures each share one signal and one mono queue between their
 * helpers and the test body. Most steps run on one thread, so periods fall at exact frames; the
 * later thread tests put a real audio thread against the same queue.
 */
#include "HeaderBuffer.h"
#include "wave/StreamCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr uint32_t Size = sizeof(WAVEHDR);
// One frame is two bytes here, and HeaderBuffer sizes are in bytes: HeaderBuffer(8) holds 4
// frames, while render and capture count in frames.
const WAVEFORMATEX Mono = pcmFormat(1, 8000);

class OutputQueueTest : public ::testing::Test
{
protected:
    // Renders `frames` mono frames and returns them.
    std::vector<int16_t> render(size_t frames, size_t *played = nullptr)
    {
        // Starts at -1 so that a sample the queue failed to write cannot pass for silence, which
        // is 0 in this format.
        std::vector<int16_t> out(frames, -1);
        const size_t bytes = queue.render(out.data(), frames);
        if (played)
            *played = bytes;
        return out;
    }
    // Prepares again even when the header already went through an earlier round; the queue accepts
    // that. Being void lets it use ASSERT, but a failed ASSERT leaves only this helper, not the
    // test that called it.
    void writeNew(HeaderBuffer &buffer)
    {
        ASSERT_EQ(queue.prepare(&buffer.header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(queue.write(&buffer.header, Size), MMSYSERR_NOERROR);
    }

    // Must stay declared before the queue: members are built in this order, and the queue's
    // constructor takes the signal.
    CompletionSignal signal;
    OutputQueue queue {Mono, signal};
};

TEST_F(OutputQueueTest, FlagsThroughPrepareWritePlayUnprepare)
{
    HeaderBuffer buffer(8);
    ASSERT_EQ(queue.prepare(&buffer.header, Size), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.flags(), WHDR_PREPARED);
    buffer.header.dwFlags |= WHDR_DONE; // left over from an earlier round
    // Writing has to clear the stale WHDR_DONE, or a caller polling that flag would take the
    // header for played and refill it while it is still queued.
    ASSERT_EQ(queue.write(&buffer.header, Size), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.flags(), WHDR_PREPARED | WHDR_INQUEUE);
    render(3);
    EXPECT_EQ(buffer.flags(), WHDR_PREPARED | WHDR_INQUEUE)
        << "a partly played header stays queued";
    // The fourth of the header's 4 frames; the flags change in the very call that uses up the
    // data, without waiting for another period.
    render(1);
    EXPECT_EQ(buffer.flags(), WHDR_PREPARED | WHDR_DONE);
    // Unprepare takes away WHDR_PREPARED alone, so the record that the header was played stays.
    ASSERT_EQ(queue.unprepare(&buffer.header, Size), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.flags(), WHDR_DONE);
}

TEST_F(OutputQueueTest, RejectsBadHeaders)
{
    HeaderBuffer buffer(8);
    HeaderBuffer noData(8);
    noData.header.lpData = nullptr;
    struct Case
    {
        const char *what;
        std::function<MMRESULT()> call;
        MMRESULT expected;
    };
    // The cases are one sequence, not independent rows: they share the buffer and the queue, so
    // each relies on the state left by those above. "write twice", for example, needs the
    // successful "write" before it, and the last row needs the reset. Keep the order when adding a
    // row.
    const Case cases[] = {
        {"write unprepared", [&] { return queue.write(&buffer.header, Size); }, WAVERR_UNPREPARED},
        {"write null", [&] { return queue.write(nullptr, Size); }, MMSYSERR_INVALPARAM},
        {"prepare null", [&] { return queue.prepare(nullptr, Size); }, MMSYSERR_INVALPARAM},
        {"prepare short size", [&] { return queue.prepare(&buffer.header, 8); },
         MMSYSERR_INVALPARAM},
        {"prepare no data", [&] { return queue.prepare(&noData.header, Size); },
         MMSYSERR_INVALPARAM},
        {"unprepare null", [&] { return queue.unprepare(nullptr, Size); }, MMSYSERR_INVALPARAM},
        {"prepare", [&] { return queue.prepare(&buffer.header, Size); }, MMSYSERR_NOERROR},
        {"write short size", [&] { return queue.write(&buffer.header, 4); }, MMSYSERR_INVALPARAM},
        {"write", [&] { return queue.write(&buffer.header, Size); }, MMSYSERR_NOERROR},
        {"write twice", [&] { return queue.write(&buffer.header, Size); }, WAVERR_STILLPLAYING},
        {"unprepare queued", [&] { return queue.unprepare(&buffer.header, Size); },
         WAVERR_STILLPLAYING},
        {"close with queued", [&] { return queue.checkClose(); }, WAVERR_STILLPLAYING},
        {"prepare queued", [&] { return queue.prepare(&buffer.header, Size); }, MMSYSERR_NOERROR},
        {"reset", [&] { return queue.reset(); }, MMSYSERR_NOERROR},
        {"close when returned", [&] { return queue.checkClose(); }, MMSYSERR_NOERROR},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    // A refused prepare must leave the header as it was, with no WHDR_PREPARED that would let a
    // later write accept it.
    EXPECT_EQ(noData.flags(), 0u);
}

TEST_F(OutputQueueTest, PlaysHeadersBackToBackInOrderAcrossPeriods)
{
    HeaderBuffer a(6), b(10), c(4); // 3, 5 and 2 frames
    a.fillRamp(100);
    b.fillRamp(200);
    c.fillRamp(300);
    for (HeaderBuffer *h : {&a, &b, &c})
        writeNew(*h);

    std::vector<int16_t> played;
    size_t bytes = 0;
    // The 10 frames over three periods of 4 cover both kinds of join. The first period takes 3
    // frames of a and 1 of b, the second ends exactly with b, and the third takes the 2 frames of
    // c and pads with 2 of silence. The headers give 10 frames of 2 bytes, hence 20.
    for (size_t period : {4, 4, 4}) {
        size_t n = 0;
        const auto out = render(period, &n);
        played.insert(played.end(), out.begin(), out.end());
        bytes += n;
    }
    const std::vector<int16_t> expected {100, 101, 102, 200, 201, 202, 203, 204, 300, 301, 0, 0};
    EXPECT_EQ(played, expected);
    EXPECT_EQ(bytes, 20u) << "bytes from headers, not the silence after them";
    EXPECT_TRUE(a.done() && b.done() && c.done());
}

TEST_F(OutputQueueTest, PauseHoldsAndRestartResumes)
{
    HeaderBuffer a(8);
    a.fillRamp(1);
    writeNew(a);
    render(1);
    ASSERT_EQ(queue.pause(), MMSYSERR_NOERROR);
    // Silence during a pause takes nothing from the header: one frame was played before it, so the
    // restart goes on with sample 2.
    EXPECT_EQ(render(3), (std::vector<int16_t> {0, 0, 0}));
    EXPECT_FALSE(a.done());
    ASSERT_EQ(queue.restart(), MMSYSERR_NOERROR);
    EXPECT_EQ(render(3), (std::vector<int16_t> {2, 3, 4}));
    EXPECT_TRUE(a.done());
    // The header was still queued during the pause, so that silence is not starvation. The last
    // render also ends exactly with the data, which leaves no frame short.
    EXPECT_EQ(queue.underruns(), 0u);
}

TEST_F(OutputQueueTest, CountsEachStretchOfStarvationOnce)
{
    render(4);
    EXPECT_EQ(queue.underruns(), 0u) << "silence before anything was written is no underrun";
    HeaderBuffer a(4), b(4);
    writeNew(a);
    // The header has 2 frames for a period of 4, so starvation begins inside this call. The two
    // empty periods after it belong to the same stretch and must not raise the count.
    render(4);
    render(4);
    render(4);
    EXPECT_EQ(queue.underruns(), 1u);
    writeNew(b);
    // New data ended the first stretch, so running dry again after 2 frames counts as a second
    // one.
    render(4);
    EXPECT_EQ(queue.underruns(), 2u);
}

TEST_F(OutputQueueTest, ResetReturnsEveryQueuedHeaderAndForgetsThePlace)
{
    HeaderBuffer a(8), b(8), c(8);
    a.fillRamp(10);
    c.fillRamp(50);
    writeNew(a);
    writeNew(b);
    render(1);
    ASSERT_EQ(queue.reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(a.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_DONE);
    // No header had played to its end before the reset, so the completion reported here comes from
    // the reset itself. Without it a thread waiting for headers would sleep on.
    EXPECT_TRUE(signal.wait(0ms));

    writeNew(c);
    EXPECT_EQ(render(2), (std::vector<int16_t> {50, 51})) << "the next header plays from its start";
    // This header was cut off after its first frame. Queued again it must start at 10, not at 11,
    // and follow the last two frames of c without a gap.
    writeNew(a);
    EXPECT_EQ(render(6), (std::vector<int16_t> {52, 53, 10, 11, 12, 13}));
}

TEST_F(OutputQueueTest, LostDeviceReturnsHeadersAndRefusesNewWork)
{
    HeaderBuffer a(8), b(8);
    writeNew(a);
    ASSERT_EQ(queue.prepare(&b.header, Size), MMSYSERR_NOERROR);
    queue.deviceLost();
    EXPECT_TRUE(a.done());
    EXPECT_EQ(a.flags() & WHDR_INQUEUE, 0u);
    // A refused write must not mark the header as queued, since nothing would ever play it and
    // give it back.
    EXPECT_EQ(queue.write(&b.header, Size), MMSYSERR_NODRIVER);
    EXPECT_EQ(b.flags(), WHDR_PREPARED);
    EXPECT_EQ(queue.restart(), MMSYSERR_NODRIVER);
    // Cleaning up still has to succeed after the loss, so that the owner can take its headers back
    // and close the stream in the usual way.
    EXPECT_EQ(queue.reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(queue.unprepare(&a.header, Size), MMSYSERR_NOERROR);
    EXPECT_EQ(queue.checkClose(), MMSYSERR_NOERROR);
}

// A header comes back as soon as its data is rendered; the device may hold that data a while
// longer. drained() turns true only once the last header frame is heard, and says so through the
// completion signal at that moment.
TEST_F(OutputQueueTest, DrainedOnceTheDeviceHasPlayedTheLastHeaderFrame)
{
    EXPECT_TRUE(queue.drained()) << "nothing written, nothing to play out";
    HeaderBuffer buffer(12); // 6 mono frames
    writeNew(buffer);
    render(4);
    // More frames than the 4 rendered so far, as when the device also holds something from before.
    // Nothing of the header has been heard yet, and an unsigned 4 - 10 would wrap round to look
    // like a great deal.
    queue.stillInDevice(10);
    EXPECT_FALSE(queue.drained());
    render(4); // the header ends 2 frames into this period and comes back
    ASSERT_EQ(buffer.flags(), WHDR_PREPARED | WHDR_DONE);
    // 8 frames rendered less 3 still held makes 5, one short of the header's end at frame 6.
    queue.stillInDevice(3); // heard: 5 of its 6 frames
    // Uses up the notice given when the header came back; otherwise the wait further down would
    // succeed even if playing out gave no notice of its own.
    signal.wait(0ms);
    EXPECT_FALSE(queue.drained());
    render(2);
    // 10 rendered less 4 held makes 6. The 4 frames of silence count as rendered, which is what
    // lets the header's end move out of the device.
    queue.stillInDevice(4); // heard: frames up to 6, the last of the header
    EXPECT_TRUE(signal.wait(0ms)) << "the engine must be woken when the output has played out";
    EXPECT_TRUE(queue.drained());
    EXPECT_EQ(queue.framesRendered(), 10u);
}

TEST_F(OutputQueueTest, EightBitSilenceIsTheMidpoint)
{
    CompletionSignal otherSignal;
    OutputQueue eightBit(pcmFormat(2, 11025, 8), otherSignal);
    // Filled with values other than 0x80, so that bytes left unwritten would fail the check. Two
    // stereo 8-bit frames are 4 bytes.
    unsigned char out[4] = {1, 2, 3, 4};
    EXPECT_EQ(eightBit.render(out, 2), 0u);
    for (unsigned char byte : out)
        EXPECT_EQ(byte, 0x80);
}

class InputQueueTest : public ::testing::Test
{
protected:
    // Passes the number of samples as the number of frames, which is right only because the
    // fixture's format has one channel.
    void capture(std::vector<int16_t> samples) { queue.capture(samples.data(), samples.size()); }
    void addNew(HeaderBuffer &buffer)
    {
        ASSERT_EQ(queue.prepare(&buffer.header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(queue.add(&buffer.header, Size), MMSYSERR_NOERROR);
    }

    CompletionSignal signal;
    InputQueue queue {Mono, signal};
};

TEST_F(InputQueueTest, FillsHeadersInOrderOnceStarted)
{
    HeaderBuffer a(6), b(4);
    // A stale count from earlier use; adding the header must set it to zero, since recording
    // counts up from there.
    a.header.dwBytesRecorded = 99;
    ASSERT_EQ(queue.add(&a.header, Size), WAVERR_UNPREPARED);
    addNew(a);
    addNew(b);
    EXPECT_EQ(a.recorded(), 0u);
    EXPECT_EQ(a.flags(), WHDR_PREPARED | WHDR_INQUEUE);

    capture({7, 7});
    EXPECT_EQ(a.recorded(), 0u) << "nothing is stored before start";
    ASSERT_EQ(queue.start(), MMSYSERR_NOERROR);
    capture({1, 2});
    EXPECT_EQ(a.recorded(), 4u);
    EXPECT_FALSE(a.done());
    // One call spans two headers: sample 3 fills the last frame of a, then 4 and 5 fill b
    // completely.
    capture({3, 4, 5});
    EXPECT_EQ(a.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(a.recorded(), 6u);
    EXPECT_EQ(a.samples(3), (std::vector<int16_t> {1, 2, 3}));
    EXPECT_TRUE(b.done());
    EXPECT_EQ(b.samples(2), (std::vector<int16_t> {4, 5}));
    // Neither the input dropped before the start nor a period that exactly fills the last header
    // counts as lost.
    EXPECT_EQ(queue.overruns(), 0u);
}

TEST_F(InputQueueTest, CountsEachStretchOfLostInputOnce)
{
    ASSERT_EQ(queue.start(), MMSYSERR_NOERROR);
    // Started with no header queued, so this sample is lost at once. The next one is lost too but
    // continues the same stretch.
    capture({1});
    capture({2});
    EXPECT_EQ(queue.overruns(), 1u);
    HeaderBuffer a(2);
    addNew(a);
    // Storing a sample ends the stretch of loss. The header holds just one frame, so the next
    // capture begins a second stretch.
    capture({3});
    EXPECT_TRUE(a.done());
    EXPECT_EQ(a.samples(1), std::vector<int16_t> {3});
    capture({4});
    EXPECT_EQ(queue.overruns(), 2u);
}

TEST_F(InputQueueTest, StopReturnsOnlyAPartlyFilledHeader)
{
    HeaderBuffer a(8), b(8);
    addNew(a);
    addNew(b);
    ASSERT_EQ(queue.start(), MMSYSERR_NOERROR);
    // 3 of the 4 frames in a, 6 bytes. Stop hands it back short, so a reader must go by the
    // recorded count and not by the buffer's length.
    capture({1, 2, 3});
    ASSERT_EQ(queue.stop(), MMSYSERR_NOERROR);
    EXPECT_EQ(a.flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(a.recorded(), 6u);
    EXPECT_EQ(b.flags(), WHDR_PREPARED | WHDR_INQUEUE)
        << "an empty header waits for the next start";

    // Captured while stopped, so it is dropped. The 4 captured after the restart must therefore be
    // the first sample in b.
    capture({9});
    ASSERT_EQ(queue.stop(), MMSYSERR_NOERROR);
    EXPECT_EQ(b.recorded(), 0u);
    EXPECT_FALSE(b.done());
    ASSERT_EQ(queue.start(), MMSYSERR_NOERROR);
    capture({4});
    EXPECT_EQ(b.samples(1), std::vector<int16_t> {4});
}

TEST_F(InputQueueTest, ResetReturnsAllWithTheBytesTheyHold)
{
    HeaderBuffer a(4), b(8), c(8);
    addNew(a);
    addNew(b);
    addNew(c);
    ASSERT_EQ(queue.start(), MMSYSERR_NOERROR);
    // Leaves one header in each state: a is full with 4 bytes and already returned, b holds one
    // frame of 2 bytes, c is empty. Unlike stop, reset returns the empty one as well.
    capture({1, 2, 3});
    ASSERT_EQ(queue.reset(), MMSYSERR_NOERROR);
    EXPECT_FALSE(queue.isStarted());
    for (HeaderBuffer *h : {&a, &b, &c})
        EXPECT_EQ(h->flags(), WHDR_PREPARED | WHDR_DONE);
    EXPECT_EQ(a.recorded(), 4u);
    EXPECT_EQ(b.recorded(), 2u);
    EXPECT_EQ(c.recorded(), 0u);
    EXPECT_EQ(queue.checkClose(), MMSYSERR_NOERROR);
}

TEST_F(InputQueueTest, LostDeviceReturnsPartialInputAndRefusesStartAndAdd)
{
    HeaderBuffer a(8), b(8);
    addNew(a);
    ASSERT_EQ(queue.start(), MMSYSERR_NOERROR);
    // One frame, 2 bytes, which must not be lost with the device: the header comes back partly
    // filled, as it does after stop.
    capture({5});
    queue.deviceLost();
    EXPECT_TRUE(a.done());
    EXPECT_EQ(a.recorded(), 2u);
    ASSERT_EQ(queue.prepare(&b.header, Size), MMSYSERR_NOERROR);
    EXPECT_EQ(queue.add(&b.header, Size), MMSYSERR_NODRIVER);
    EXPECT_EQ(queue.start(), MMSYSERR_NODRIVER);
    EXPECT_EQ(queue.checkClose(), MMSYSERR_NOERROR);
}

// Float samples (a sound server's own) come in rounded to the nearest step: 16-bit steps carried
// as floats come back as they were, none a step toward zero, and full scale stays in range. Over
// more than one stretch of conversion and two headers, so that the joins are crossed too.
TEST_F(InputQueueTest, FloatSamplesAreRoundedToTheNearestStep)
{
    // Cutting off the fraction would give 12345 for 12345.6, where rounding gives 12346; the
    // negative twin catches rounding that works on one side of zero only. 1.0 scales to 32768, one
    // past the largest 16-bit value, so it is held at 32767.
    const struct
    {
        float in;
        int16_t stored;
    } steps[] = {{0.0f, 0},
                 {1 / 32768.0f, 1},
                 {-1 / 32768.0f, -1},
                 {3124 / 32768.0f, 3124},
                 {-3124 / 32768.0f, -3124},
                 {32767 / 32768.0f, 32767},
                 {-1.0f, -32768},
                 {1.0f, 32767},
                 {-1.5f, -32768},
                 {12345.4f / 32768, 12345},
                 {12345.6f / 32768, 12346},
                 {-12345.6f / 32768, -12346}};
    std::vector<float> in;
    std::vector<int16_t> expected;
    for (int round = 0; round < 100; ++round) {
        for (const auto &step : steps) {
            in.push_back(step.in);
            expected.push_back(step.stored);
        }
    }
    // 12 steps times 100 rounds is 1200 samples: 700 go to a and 500 to b. As 700 is no multiple
    // of 12, the join falls inside a round, where a skipped or repeated sample would shift the
    // rest.
    HeaderBuffer a(2 * 700), b(2 * (in.size() - 700));
    addNew(a);
    addNew(b);
    ASSERT_EQ(queue.start(), MMSYSERR_NOERROR);
    queue.captureFloat(in.data(), in.size());
    ASSERT_TRUE(a.done() && b.done());
    std::vector<int16_t> stored = a.samples(700);
    const std::vector<int16_t> rest = b.samples(in.size() - 700);
    stored.insert(stored.end(), rest.begin(), rest.end());
    EXPECT_EQ(stored, expected);

    CompletionSignal otherSignal;
    InputQueue eightBit(pcmFormat(1, 8000, 8), otherSignal);
    HeaderBuffer c(4);
    ASSERT_EQ(eightBit.prepare(&c.header, Size), MMSYSERR_NOERROR);
    ASSERT_EQ(eightBit.add(&c.header, Size), MMSYSERR_NOERROR);
    ASSERT_EQ(eightBit.start(), MMSYSERR_NOERROR);
    // Unsigned 8-bit samples have their zero at 128: one step up gives 129, -1.0 gives 0, and 1.0
    // would reach 256 and is held at 255.
    const float eight[] = {0.0f, 1 / 128.0f, -1.0f, 1.0f};
    eightBit.captureFloat(eight, 4);
    EXPECT_EQ(std::vector<unsigned char>(c.data.begin(), c.data.end()),
              (std::vector<unsigned char> {128, 129, 0, 255}));
}

// What the monitor hears of a stereo input: every frame of every period, in the stream's format,
// whether it came as 16-bit samples or as a sound server's floats, and whether or not a header was
// there to store it. A 16-bit step carried as a float is heard as the step it was.
TEST(InputQueueTap, HearsEveryFrameAsStoredWhetherFloatOrNot)
{
    // Keeps a copy of what it is handed instead of the pointer, and reads two 16-bit samples per
    // frame, in line with the stereo format used below.
    struct Tap : InputTap
    {
        void captured(const unsigned char *in, size_t frames) noexcept override
        {
            const auto *samples = reinterpret_cast<const int16_t *>(in);
            heard.insert(heard.end(), samples, samples + frames * 2);
        }
        std::vector<int16_t> heard;
    };
    // More frames than one stretch of float conversion holds, and more than the header takes.
    std::vector<int16_t> steps;
    // 7919 is odd, so the 1400 products all differ modulo 65536. Each sample is thus unique, and a
    // lost, repeated or swapped one shows up in the comparison.
    for (int i = 0; i < 2 * 700; ++i) {
        steps.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    }
    std::vector<float> floats;
    for (const int16_t step : steps) {
        // Exact, not rounded: a float holds any 16-bit integer, and dividing by a power of two
        // changes only its exponent.
        floats.push_back(step / 32768.0f);
    }
    for (const bool asFloat : {false, true}) {
        CompletionSignal signal;
        InputQueue queue(pcmFormat(2, 8000), signal);
        Tap tap;
        queue.setTap(&tap);
        HeaderBuffer header(4 * 300);
        ASSERT_EQ(queue.prepare(&header.header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(queue.add(&header.header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(queue.start(), MMSYSERR_NOERROR);
        // The index counts samples, so 700 of them make one call of 350 frames. The first call
        // fills the 300-frame header and has 50 frames left over; the second finds no header at
        // all. The tap must still hear all 700 frames, and the loss is a single stretch, hence one
        // overrun.
        for (size_t at = 0; at < steps.size(); at += 2 * 350) {
            if (asFloat) {
                queue.captureFloat(floats.data() + at, 350);
            } else {
                queue.capture(steps.data() + at, 350);
            }
        }
        EXPECT_EQ(tap.heard, steps) << (asFloat ? "float" : "16-bit");
        EXPECT_EQ(header.samples(2 * 300), std::vector<int16_t>(steps.begin(), steps.begin() + 600))
            << (asFloat ? "float" : "16-bit");
        EXPECT_EQ(queue.overruns(), 1u);
    }
}

TEST(CompletionSignalTest, WaitReportsWhetherSomethingCompleted)
{
    CompletionSignal signal;
    EXPECT_FALSE(signal.wait(1ms)) << "times out when nothing happened";
    signal.notify();
    EXPECT_TRUE(signal.wait(0ms)) << "a completion before the wait is not lost";
    EXPECT_FALSE(signal.wait(0ms)) << "and is reported once";
}

TEST(CompletionSignalTest, WakesASleepingWaiter)
{
    CompletionSignal signal;
    std::atomic<bool> woken {false};
    // The notify may come before or after this thread begins to wait. Both orders must end in a
    // wake, because an early notice is kept for the next wait.
    std::thread waiter([&] { woken = signal.wait(60s); });
    signal.notify();
    waiter.join(); // would hang for a minute if the wake were lost
    EXPECT_TRUE(woken);
}

// An audio thread of its own, paced by short sleeps, rendering while the test thread keeps
// the queue fed through waits: the stream must come out whole and in order.
TEST(OutputQueueThreadsTest, StreamSurvivesARealAudioThread)
{
    CompletionSignal signal;
    OutputQueue queue(Mono, signal);
    // 200 rounds of 64 frames make 12800 samples, which fits int16_t, so the ramp never wraps and
    // each sample has its own value. Raising these counts past 32767 samples would break that.
    constexpr int Buffers = 4, FramesPerBuffer = 64, Rounds = 200;
    std::vector<std::unique_ptr<HeaderBuffer>> headers;
    for (int i = 0; i < Buffers; ++i) {
        headers.push_back(std::make_unique<HeaderBuffer>(FramesPerBuffer * 2));
        ASSERT_EQ(queue.prepare(&headers.back()->header, Size), MMSYSERR_NOERROR);
    }

    std::vector<int16_t> heard;
    // Room for the whole stream in advance, so that the audio thread does not stop to reallocate.
    heard.reserve(Rounds * FramesPerBuffer + 4096);
    std::atomic<bool> running {true};
    std::thread audio([&] {
        // 37 shares no factor with 64, so the header joins keep moving to other places within the
        // period.
        std::vector<int16_t> period(37);
        while (running) {
            const size_t bytes = queue.render(period.data(), period.size());
            // Keeps only what came from headers, which stands at the front of the period. The
            // silence after it depends on how the threads are scheduled and may differ from run to
            // run.
            heard.insert(heard.end(), period.begin(), period.begin() + bytes / 2);
            std::this_thread::sleep_for(50us);
        }
    });

    int16_t next = 0;
    for (int round = 0; round < Rounds; ++round) {
        HeaderBuffer &h = *headers[round % Buffers];
        // The signal tells that something completed, not which header, so the flag decides and the
        // wait is repeated. The second look at the flag covers a header that came back just as the
        // wait timed out.
        while (h.flags() & WHDR_INQUEUE)
            ASSERT_TRUE(signal.wait(10s) || !(h.flags() & WHDR_INQUEUE)) << "no header came back";
        // Refilled only after leaving the queue; before that the audio thread may still be reading
        // these samples.
        h.fillRamp(next);
        next = static_cast<int16_t>(next + FramesPerBuffer);
        ASSERT_EQ(queue.write(&h.header, Size), MMSYSERR_NOERROR);
    }
    // The last headers must play out before the thread is stopped, or the end of the ramp would be
    // missing.
    for (auto &h : headers)
        while (h->flags() & WHDR_INQUEUE)
            ASSERT_TRUE(signal.wait(10s) || !(h->flags() & WHDR_INQUEUE));
    running = false;
    // Only after the join may this thread read what the audio thread collected, as the vector has
    // no lock.
    audio.join();

    std::vector<int16_t> expected(Rounds * FramesPerBuffer);
    std::iota(expected.begin(), expected.end(), int16_t {0});
    EXPECT_EQ(heard, expected);
}

TEST(OutputQueueThreadsTest, ResetWhileTheAudioThreadRunsReturnsEverything)
{
    CompletionSignal signal;
    OutputQueue queue(Mono, signal);
    std::atomic<bool> running {true};
    std::thread audio([&] {
        std::vector<int16_t> period(16);
        while (running) {
            queue.render(period.data(), period.size());
            std::this_thread::sleep_for(50us);
        }
    });
    std::vector<std::unique_ptr<HeaderBuffer>> headers;
    for (int round = 0; round < 50; ++round) {
        // Frees the headers of the round before. That is allowed only because reset gave them all
        // back: if the queue kept a pointer to one, the audio thread would read freed memory.
        headers.clear();
        for (int i = 0; i < 8; ++i) {
            // 2048 frames, or 128 periods of 16, so the reset usually catches headers still queued
            // and often one partly played.
            headers.push_back(std::make_unique<HeaderBuffer>(4096));
            ASSERT_EQ(queue.prepare(&headers.back()->header, Size), MMSYSERR_NOERROR);
            ASSERT_EQ(queue.write(&headers.back()->header, Size), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(queue.reset(), MMSYSERR_NOERROR);
        for (auto &h : headers)
            ASSERT_EQ(h->flags(), WHDR_PREPARED | WHDR_DONE);
    }
    running = false;
    audio.join();
}

TEST(SpscRingTest, BulkReadAndWriteWrapAround)
{
    SpscRing<int> ring(5); // rounds up to 8
    EXPECT_EQ(ring.capacity(), 8u);
    const int first[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ring.write(first, 6), 6u);
    int out[8] = {};
    EXPECT_EQ(ring.read(out, 4), 4u);
    const int second[] = {7, 8, 9, 10, 11, 12, 13};
    // 6 written less 4 read leaves 2 in the ring, so 6 of the 7 fit and 13 is turned away. They
    // take the last two slots and then the first four, which is the wrap under test.
    EXPECT_EQ(ring.write(second, 7), 6u) << "only what fits";
    EXPECT_EQ(ring.size(), 8u);
    // The ring holds 8 items with a capacity of 8: no slot is kept free to tell full from empty.
    EXPECT_FALSE(ring.push(99));
    EXPECT_EQ(ring.read(out, 8), 8u);
    EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int> {5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(ring.front(), nullptr);
}

} // namespace
