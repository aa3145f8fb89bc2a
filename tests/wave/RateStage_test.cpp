// A stream whose device runs at another rate: what the stage between them plays and records
// keeps its pitch and length, and its clock stamps say when each of the stream's frames is heard
// or was sounded, to the frame, so an overdub placed by them lands where it was played. At equal
// rates the sound passes untouched. Nothing on the audio thread's path allocates.

#include "HeaderBuffer.h"
#include "wave/RateStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <new>
#include <optional>

namespace {

std::atomic<size_t> allocations {0};

} // namespace

__attribute__((noinline)) void *operator new(size_t bytes)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(bytes > 0 ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
// Out of line, so that the compiler does not pair a free() it sees with a new it does not.
__attribute__((noinline)) void operator delete(void *p) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete(void *p, size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr double ToneHz = 997;
constexpr double Amplitude = 12000;
constexpr int16_t Click = 30000;
// The device's clock when its first frame is heard or sounded.
constexpr double DeviceStart = 5.0;

struct Rates
{
    uint32_t stream;
    uint32_t device;
    size_t period; // device frames a period
};

void PrintTo(const Rates &r, std::ostream *os)
{
    *os << r.stream << " Hz on " << r.device << " Hz, periods of " << r.period;
}

// A tone of `seconds` at `rate` with one click at `click`, then silence to the end.
std::vector<int16_t> toneWithClick(uint32_t rate, double seconds, size_t click, size_t total)
{
    std::vector<int16_t> samples(total, 0);
    const auto tone = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < tone && i < total; ++i)
        samples[i]
            = static_cast<int16_t>(std::lrint(Amplitude * std::sin(2 * M_PI * ToneHz * i / rate)));
    samples[click] = Click;
    return samples;
}

// The tone's frequency from its rising zero crossings between `from` and `to`.
double frequency(const std::vector<int16_t> &s, double rate, size_t from, size_t to)
{
    std::optional<double> first;
    double last = 0;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = (i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
            if (!first)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return first && crossings > 1 ? (crossings - 1) * rate / (last - *first) : 0;
}

size_t loudest(const std::vector<int16_t> &s, size_t from, size_t to)
{
    size_t at = from;
    for (size_t i = from; i < to && i < s.size(); ++i)
        if (std::abs(s[i]) > std::abs(s[at]))
            at = i;
    return at;
}

// The clock's time of stream frame `frame`, from the stamp of the period that holds it.
std::optional<double> timeOf(const std::vector<ClockStamp> &stamps, uint64_t frame, double rate)
{
    for (const ClockStamp &s : stamps)
        if (s.time != 0 && frame >= s.frame && frame < s.frame + s.frames)
            return s.time + static_cast<double>(frame - s.frame) / rate;
    return std::nullopt;
}

// The last frame from `from` on at more than half the tone's level.
size_t lastSounding(const std::vector<int16_t> &s, size_t from, size_t to)
{
    size_t last = from;
    for (size_t i = from; i < to; ++i)
        if (std::abs(s[i]) > Amplitude / 2)
            last = i;
    return last;
}

class RateStageTest : public ::testing::TestWithParam<Rates>
{
protected:
    static constexpr double Seconds = 1.0;
    static constexpr uint32_t Size = sizeof(WAVEHDR);

    // The stream's frames, played through an output stage: what the device got, and the stamps.
    std::vector<int16_t> play(const std::vector<int16_t> &stream, std::vector<ClockStamp> &stamps)
    {
        const Rates r = GetParam();
        OutputQueue queue(pcmFormat(1, r.stream), signal);
        OutputRateStage stage(queue);
        stage.setDeviceRate(r.device);
        HeaderBuffer buffer(stream.size() * 2);
        std::memcpy(buffer.data.data(), stream.data(), buffer.data.size());
        EXPECT_EQ(queue.prepare(&buffer.header, Size), MMSYSERR_NOERROR);
        EXPECT_EQ(queue.write(&buffer.header, Size), MMSYSERR_NOERROR);
        const size_t total = stream.size() * r.device / r.stream + 4 * r.period;
        std::vector<int16_t> device(total, 0);
        for (size_t at = 0; at + r.period <= total; at += r.period) {
            const double time = DeviceStart + static_cast<double>(at) / r.device;
            stage.render(device.data() + at, r.period, {time, time - 0.01, 0.01});
            stage.stillInDevice(r.period);
            queue.clock().take(stamps);
        }
        return device;
    }

    // The device's frames, recorded through an input stage: what the stream got, and the stamps.
    std::vector<int16_t> record(const std::vector<int16_t> &device, std::vector<ClockStamp> &stamps)
    {
        const Rates r = GetParam();
        InputQueue queue(pcmFormat(1, r.stream), signal);
        InputRateStage stage(queue);
        stage.setDeviceRate(r.device);
        const size_t frames = device.size() * r.stream / r.device;
        HeaderBuffer buffer(frames * 2);
        EXPECT_EQ(queue.prepare(&buffer.header, Size), MMSYSERR_NOERROR);
        EXPECT_EQ(queue.add(&buffer.header, Size), MMSYSERR_NOERROR);
        EXPECT_EQ(queue.start(), MMSYSERR_NOERROR);
        for (size_t at = 0; at + r.period <= device.size(); at += r.period) {
            const double time = DeviceStart + static_cast<double>(at) / r.device;
            stage.capture(device.data() + at, r.period, false, {time, time + 0.01, 0.01});
            queue.clock().take(stamps);
        }
        return buffer.samples(buffer.recorded() / 2);
    }

    CompletionSignal signal;
};

TEST_P(RateStageTest, PlayedAtTheDevicesRateTheToneKeepsItsPitchLengthAndTime)
{
    const Rates r = GetParam();
    const size_t click = r.stream * 3 / 2;
    const std::vector<int16_t> stream = toneWithClick(r.stream, Seconds, click, 2 * r.stream);
    std::vector<ClockStamp> stamps;
    const std::vector<int16_t> device = play(stream, stamps);

    const double ratio = static_cast<double>(r.device) / r.stream;
    EXPECT_NEAR(frequency(device, r.device, r.device / 10, r.device * 9 / 10), ToneHz, 0.05);
    const double toneEnd = static_cast<double>(lastSounding(stream, 0, r.stream * 5 / 4)) * ratio;
    EXPECT_NEAR(static_cast<double>(lastSounding(device, 0, r.device * 5 / 4)), toneEnd, 2);

    const auto heard = timeOf(stamps, click, r.stream);
    ASSERT_TRUE(heard) << "no stamp holds the click's frame";
    const double expected = (*heard - DeviceStart) * r.device;
    const size_t found = loudest(device, static_cast<size_t>(click * ratio) - 100,
                                 static_cast<size_t>(click * ratio) + 100);
    EXPECT_NEAR(static_cast<double>(found), expected, 1.0)
        << "the stamps put the click elsewhere than the device played it";
    if (r.stream == r.device) {
        EXPECT_EQ(std::vector<int16_t>(device.begin(), device.begin() + stream.size()), stream);
    }
}

TEST_P(RateStageTest, RecordedAtTheDevicesRateTheToneKeepsItsPitchLengthAndTime)
{
    const Rates r = GetParam();
    const size_t click = r.device * 3 / 2;
    const std::vector<int16_t> device = toneWithClick(r.device, Seconds, click, 2 * r.device);
    std::vector<ClockStamp> stamps;
    const std::vector<int16_t> stream = record(device, stamps);
    ASSERT_GT(stream.size(), r.stream * 7 / 4);

    EXPECT_NEAR(frequency(stream, r.stream, r.stream / 10, r.stream * 9 / 10), ToneHz, 0.05);
    // The converter's reach delays the stream's frames, which the stamps say; the tone ends
    // where it ended, by the stamps' clock.
    const size_t end = lastSounding(stream, 0, r.stream * 5 / 4);
    const auto ended = timeOf(stamps, end, r.stream);
    ASSERT_TRUE(ended);
    EXPECT_NEAR((*ended - DeviceStart) * r.device,
                static_cast<double>(lastSounding(device, 0, r.device * 5 / 4)),
                2 * r.device / r.stream + 1);

    const double ratio = static_cast<double>(r.stream) / r.device;
    const size_t found = loudest(stream, static_cast<size_t>(click * ratio) - 100,
                                 static_cast<size_t>(click * ratio) + 100);
    // Between two frames of the stream the click is spread over both: the louder is within
    // half a frame of the stream.
    const auto sounded = timeOf(stamps, found, r.stream);
    ASSERT_TRUE(sounded);
    EXPECT_NEAR((*sounded - DeviceStart) * r.device, static_cast<double>(click),
                0.5 * r.device / r.stream + 0.5)
        << "the stamps put the click elsewhere than the device heard it";
    if (r.stream == r.device) {
        EXPECT_EQ(stream, std::vector<int16_t>(device.begin(), device.begin() + stream.size()));
    }
}

TEST_P(RateStageTest, TheAudioThreadsPathAllocatesNothing)
{
    const Rates r = GetParam();
    OutputQueue output(pcmFormat(2, r.stream), signal);
    InputQueue input(pcmFormat(2, r.stream), signal);
    OutputRateStage play(output);
    InputRateStage take(input);
    play.setDeviceRate(r.device);
    take.setDeviceRate(r.device);
    std::deque<HeaderBuffer> headers;
    for (int i = 0; i < 8; ++i)
        headers.emplace_back(r.stream);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(output.prepare(&headers[i].header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(output.write(&headers[i].header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(input.prepare(&headers[4 + i].header, Size), MMSYSERR_NOERROR);
        ASSERT_EQ(input.add(&headers[4 + i].header, Size), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(input.start(), MMSYSERR_NOERROR);
    std::vector<int16_t> period(2 * 8192, 1000);
    std::vector<float> floats(2 * 8192, 0.25f);
    const size_t before = allocations.load();
    // Three seconds in periods of changing length, longer ones than a piece among them.
    for (size_t frames = 0, n = 0; frames < 3 * r.device; ++n) {
        const size_t length = (n * 977) % 8192 + 1;
        play.render(period.data(), length, {1.0, 1.0, 0});
        play.stillInDevice(length);
        take.capture(n % 2 == 0 ? static_cast<const void *>(period.data()) : floats.data(), length,
                     n % 2 != 0, {1.0, 1.0, 0});
        frames += length;
    }
    EXPECT_EQ(allocations.load() - before, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateStageTest,
                         ::testing::Values(Rates {44100, 48000, 1024}, Rates {48000, 44100, 256},
                                           Rates {32000, 44100, 4096}, Rates {11025, 48000, 480},
                                           Rates {48000, 11025, 333}, Rates {22050, 22050, 512}),
                         [](const auto &info) {
                             return std::to_string(info.param.stream) + "on"
                                 + std::to_string(info.param.device);
                         });

} // namespace
