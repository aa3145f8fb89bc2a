/*
 * Checks where the virtual card's sound comes from and where it goes: the WAV reader and writer,
 * the configuration read from variables, the input sources and the output file. WavBytes builds
 * input files byte by byte, save puts them into a TempDir, and readWav or a card configured with
 * the path takes them from there. The card tests use HandDrivenCard, whose time moves only when a
 * test calls advance, so they can compare exact samples. Output is checked the other way round, by
 * reading the written file back with readWav after the writer or card is gone.
 */
#include "VirtualCardSupport.h"
#include "wave/virtual/WavFile.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh directory for one test, deleted with its contents at the end of the scope. Declare it
// before the cards and writers that use it, so that they are destroyed first.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tamrix-wave-XXXXXX").string();
        // mkdtemp replaces the six X's in place, which is why it gets the string's own writable
        // buffer.
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TempDir()
    {
        // Passing an error_code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string &name) const { return (path / name).string(); }

    fs::path path;
};

// Little-endian WAV bytes, built here by hand so the reader is checked against the format and
// not against our own writer.
struct WavBytes
{
    std::string bytes;

    // Low byte first: 22050, which is 0x5622, is stored as 22 56.
    void u16(uint16_t v) { bytes += {char(v & 0xFF), char(v >> 8)}; }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // The claimed size is separate from the body so that a test can make the header lie about it.
    // An odd body gets a zero byte to keep the next chunk on an even offset, and that byte is not
    // part of the size. The id must have four characters, hence the space in "fmt ".
    void chunk(const char *id, const std::string &body, uint32_t claimedSize)
    {
        bytes += std::string(id, 4);
        u32(claimedSize);
        bytes += body;
        if (body.size() % 2)
            bytes += '\0';
    }
    static std::string format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
    {
        WavBytes f;
        f.u16(tag);
        f.u16(channels);
        f.u32(rate);
        // Bytes per second, then bytes per frame: 22050 Hz in 16-bit stereo gives 88200 and 4.
        f.u32(rate * channels * bits / 8);
        f.u16(static_cast<uint16_t>(channels * bits / 8));
        f.u16(bits);
        return f.bytes;
    }
    static std::string samples(const std::vector<int16_t> &values)
    {
        WavBytes d;
        for (int16_t v : values)
            d.u16(static_cast<uint16_t>(v));
        return d.bytes;
    }
    // A RIFF/WAVE file of the given chunks.
    static std::string file(const std::string &chunks)
    {
        WavBytes w;
        w.bytes = "RIFF";
        // The RIFF size leaves out its own eight bytes of id and size but counts the four of
        // "WAVE". Three mono samples make chunks of 24 and 14 bytes, so the size is 42.
        w.u32(static_cast<uint32_t>(chunks.size() + 4));
        w.bytes += "WAVE" + chunks;
        return w.bytes;
    }
    static std::string pcm16(uint16_t channels, uint32_t rate, const std::vector<int16_t> &values)
    {
        WavBytes c;
        c.chunk("fmt ", format(1, channels, rate, 16), 16);
        const std::string data = samples(values);
        c.chunk("data", data, static_cast<uint32_t>(data.size()));
        return file(c.bytes);
    }
};

void save(const std::string &path, const std::string &bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The LIST chunk claims 3 bytes but takes up 4. A reader that skips only the claimed size would
// look for "fmt " one byte too early and miss the format.
TEST(WavReader, ReadsSixteenBitPcmPastOtherChunks)
{
    TempDir dir;
    WavBytes chunks;
    chunks.chunk("LIST", "odd", 3); // odd length: padded to an even one
    chunks.chunk("fmt ", WavBytes::format(1, 2, 22050, 16), 16);
    chunks.chunk("data", WavBytes::samples({1, -2, 300, -32768}), 8);
    save(dir.file("a.wav"), WavBytes::file(chunks.bytes));
    std::string error;
    const auto sound = readWav(dir.file("a.wav"), error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->rate, 22050u);
    EXPECT_EQ(sound->samples, (std::vector<int16_t> {1, -2, 300, -32768}));
}

TEST(WavReader, TakesWhatATruncatedFileHolds)
{
    TempDir dir;
    WavBytes chunks;
    chunks.chunk("fmt ", WavBytes::format(1, 1, 8000, 16), 16);
    chunks.chunk("data", WavBytes::samples({5, 6, 7}) + "x", 0xFFFFFFFF); // a streamed file
    // Three samples and the "x" are 7 bytes, so chunk added a padding byte; this takes it off
    // again and leaves the lone half sample at the end.
    chunks.bytes.pop_back(); // the file ends in the middle of a sample, without padding
    save(dir.file("t.wav"), WavBytes::file(chunks.bytes));
    std::string error;
    const auto sound = readWav(dir.file("t.wav"), error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->samples, (std::vector<int16_t> {5, 6, 7})) << "a half sample is dropped";
}

TEST(WavReader, RejectsWhatItCannotPlay)
{
    TempDir dir;
    WavBytes eightBit, dataFirst, threeChannels;
    eightBit.chunk("fmt ", WavBytes::format(1, 1, 8000, 8), 16);
    eightBit.chunk("data", "ab", 2);
    dataFirst.chunk("data", "ab", 2);
    dataFirst.chunk("fmt ", WavBytes::format(1, 1, 8000, 16), 16);
    threeChannels.chunk("fmt ", WavBytes::format(1, 3, 8000, 16), 16);
    // Each file fails for its own reason, from a sample width of 8 bits to data that comes before
    // the format describing it. The name is the key because the loop also looks for it in the
    // error message.
    const std::map<std::string, std::string> files = {
        {"eight.wav", WavBytes::file(eightBit.bytes)},
        {"datafirst.wav", WavBytes::file(dataFirst.bytes)},
        {"three.wav", WavBytes::file(threeChannels.bytes)},
        {"text.wav", "just some text, not a sound file"},
        {"empty.wav", ""},
    };
    for (const auto &[name, bytes] : files) {
        save(dir.file(name), bytes);
        std::string error;
        EXPECT_FALSE(readWav(dir.file(name), error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << "the message names the file: " << error;
    }
    std::string error;
    EXPECT_FALSE(readWav(dir.file("missing.wav"), error));
    EXPECT_NE(error.find("missing.wav"), std::string::npos);
}

// The output recorder hands over whatever its ring holds, which may end in the middle of a frame.
TEST(WavWriterTest, FramesSplitBetweenAppendsArriveWhole)
{
    std::vector<int16_t> samples(2 * 500);
    // The values run from -9000 to 27963 without a repeat, so a lost or shifted sample cannot go
    // unnoticed. The subtraction wraps in size_t for small i, and the cast brings back the
    // negative value.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 37 - 9000);
    // A frame is 4 bytes and none of these sizes is a multiple of 4, so appends keep ending inside
    // a frame. With 1001 the 2000 bytes arrive as 1001 and 999.
    for (const size_t piece : {size_t(1), size_t(3), size_t(6), size_t(1001)}) {
        SCOPED_TRACE(piece);
        TempDir dir;
        std::string error;
        {
            auto writer = WavWriter::create(dir.file("o.wav"), 2, 44100, 16, error);
            ASSERT_TRUE(writer) << error;
            const auto *bytes = reinterpret_cast<const unsigned char *>(samples.data());
            for (size_t at = 0; at < samples.size() * 2; at += piece)
                ASSERT_TRUE(writer->append(bytes + at, std::min(piece, samples.size() * 2 - at)));
            ASSERT_TRUE(writer->finish());
        }
        const auto sound = readWav(dir.file("o.wav"), error);
        ASSERT_TRUE(sound) << error;
        EXPECT_EQ(sound->samples, samples);
    }
}

TEST(VirtualConfigTest, ReadsEachVariableAndFallsBackOnBadValues)
{
    // One setting of the environment, a test of the resulting configuration, and a piece of text
    // the warning must contain.
    struct Case
    {
        std::map<std::string, std::string> env;
        std::function<bool(const VirtualConfig &)> holds;
        const char *warning; // nullptr: none expected
    };
    using C = const VirtualConfig &;
    // A bad value must both fall back and be reported. "12ms" begins with a number but is refused
    // as a whole, leaving a latency of 0, and "Half" shows that case matters. The fractional
    // values, 1000.5 and 2.5, are exact in binary, so they can be compared with ==.
    const Case cases[] = {
        {{},
         [](C c) { return c.hasInput && c.hasOutput && !c.halfDuplex && c.speed == 1; },
         nullptr},
        {{{"TAMRIX_VIRTUAL_DEVICES", "in"}},
         [](C c) { return c.hasInput && !c.hasOutput; },
         nullptr},
        {{{"TAMRIX_VIRTUAL_DEVICES", "out"}},
         [](C c) { return !c.hasInput && c.hasOutput; },
         nullptr},
        {{{"TAMRIX_VIRTUAL_DEVICES", "both"}},
         [](C c) { return c.hasInput && c.hasOutput; },
         "TAMRIX_VIRTUAL_DEVICES=\"both\""},
        {{{"TAMRIX_VIRTUAL_DUPLEX", "half"}}, [](C c) { return c.halfDuplex; }, nullptr},
        {{{"TAMRIX_VIRTUAL_DUPLEX", "Half"}}, [](C c) { return !c.halfDuplex; }, "DUPLEX"},
        {{{"TAMRIX_VIRTUAL_INPUT", "tone:440,1000.5"}},
         [](C c) {
             return c.input == VirtualConfig::Input::Tone && c.toneLeftHz == 440
                 && c.toneRightHz == 1000.5;
         },
         nullptr},
        {{{"TAMRIX_VIRTUAL_INPUT", "tone:440"}},
         [](C c) { return c.input == VirtualConfig::Input::Loopback; },
         "tone:440,1000"},
        {{{"TAMRIX_VIRTUAL_INPUT", "tone:0,100"}},
         [](C c) { return c.input == VirtualConfig::Input::Loopback; },
         "INPUT"},
        {{{"TAMRIX_VIRTUAL_INPUT", "file:/x/y.wav"}},
         [](C c) { return c.input == VirtualConfig::Input::File && c.inputFile == "/x/y.wav"; },
         nullptr},
        {{{"TAMRIX_VIRTUAL_INPUT", "silence"}},
         [](C c) { return c.input == VirtualConfig::Input::Silence; },
         nullptr},
        {{{"TAMRIX_VIRTUAL_INPUT", "microphone"}},
         [](C c) { return c.input == VirtualConfig::Input::Loopback; },
         "using loopback"},
        {{{"TAMRIX_VIRTUAL_LATENCY", "441"}}, [](C c) { return c.latencyFrames == 441; }, nullptr},
        {{{"TAMRIX_VIRTUAL_LATENCY", "-1"}}, [](C c) { return c.latencyFrames == 0; }, "LATENCY"},
        {{{"TAMRIX_VIRTUAL_LATENCY", "12ms"}}, [](C c) { return c.latencyFrames == 0; }, "LATENCY"},
        {{{"TAMRIX_VIRTUAL_LATENCY", "99999999"}},
         [](C c) { return c.latencyFrames == 0; },
         "LATENCY"},
        {{{"TAMRIX_VIRTUAL_WANDER", "40"}}, [](C c) { return c.wanderFrames == 40; }, nullptr},
        // A stamp that strays by more than a tenth of a second is no longer a wander.
        {{{"TAMRIX_VIRTUAL_WANDER", "4411"}},
         [](C c) { return c.wanderFrames == 0; },
         "from 0 to 4410"},
        {{{"TAMRIX_VIRTUAL_SPEED", "2.5"}}, [](C c) { return c.speed == 2.5; }, nullptr},
        {{{"TAMRIX_VIRTUAL_SPEED", "0"}}, [](C c) { return c.speed == 1; }, "SPEED"},
        {{{"TAMRIX_VIRTUAL_SPEED", "nan"}}, [](C c) { return c.speed == 1; }, "SPEED"},
        {{{"TAMRIX_VIRTUAL_SPEED", ""}}, [](C c) { return c.speed == 1; }, nullptr},
        {{{"TAMRIX_VIRTUAL_OUTPUT", "/tmp/o.wav"}},
         [](C c) { return c.outputFile == "/tmp/o.wav"; },
         nullptr},
    };
    for (const Case &c : cases) {
        std::ostringstream warnings;
        // Stands in for the process environment, so the cases neither depend on the real variables
        // nor change them. The pointer returned is into c.env, which outlives the call.
        const auto config = VirtualConfig::fromLookup(
            [&](const char *name) -> const char * {
                const auto found = c.env.find(name);
                return found == c.env.end() ? nullptr : found->second.c_str();
            },
            warnings);
        const std::string where = c.env.empty() ? "(nothing set)" : c.env.begin()->second;
        EXPECT_TRUE(c.holds(config)) << where;
        // Cases without an expected text must leave the stream empty, so a needless warning fails
        // them too.
        if (c.warning)
            EXPECT_NE(warnings.str().find(c.warning), std::string::npos)
                << where << ": " << warnings.str();
        else
            EXPECT_EQ(warnings.str(), "") << where;
    }
}

// Records `frames` stereo frames from a hand-driven card configured with `config`, starting
// the input after the card has already run for a while.
std::vector<int16_t> recordStereo(const VirtualConfig &config, size_t frames, uint32_t rate)
{
    HandDrivenCard t(config);
    const HWAVEIN in = t.openInput(pcmFormat(2, rate));
    HeaderBuffer &buffer = t.newBuffer(frames * 4);
    t.add(in, buffer);
    // Moves the card's clock away from zero before the input starts. A source that counted from
    // the card's start instead of the recording's would then be 777 frames ahead.
    t.card.advance(777);
    // Expectations rather than assertions: a fatal assertion returns without a value, which this
    // function cannot do.
    EXPECT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
    t.card.advance(frames);
    EXPECT_TRUE(buffer.done());
    return buffer.samples(frames * 2);
}

TEST(VirtualInputSources, ToneIsTwoHalfScaleSinesAtTheirOwnFrequencies)
{
    VirtualConfig config;
    config.input = VirtualConfig::Input::Tone;
    config.toneLeftHz = 441;
    config.toneRightHz = 1102.5;
    const auto samples = recordStereo(config, 44100, 44100); // one second
    for (int side = 0; side < 2; ++side) {
        int peak = 0, rising = 0;
        // Samples are interleaved, so even indices are the left side and odd ones the right.
        for (size_t i = side; i < samples.size(); i += 2) {
            peak = std::max(peak, std::abs(int(samples[i])));
            // Counts steps from below zero to zero or above. The first frame of either side has no
            // predecessor and is skipped.
            if (i >= 2 && samples[i - 2] < 0 && samples[i] >= 0)
                ++rising;
        }
        // The periods are 100 and 40 frames long, so a quarter period falls on a whole frame, 25
        // or 10, and the crest itself is sampled.
        EXPECT_NEAR(peak, 16384, 1) << "side " << side;
        // On the left, periods begin at frames 0, 100 and so on up to 44000, and the one at 0 has
        // no rise before it, which leaves 440. On the right they begin every 40 frames, the last
        // at 44080, which gives 1102 rises after frame 0.
        EXPECT_EQ(rising, side == 0 ? 441 - 1 : 1102) << "periods in one second, side " << side;
    }
    EXPECT_EQ(samples[0], 0) << "the recording starts at the tone's start";
}

TEST(VirtualInputSources, FileIsHeardFromItsStartThenSilence)
{
    TempDir dir;
    save(dir.file("mono.wav"), WavBytes::pcm16(1, 44100, {10, -20, 30}));
    save(dir.file("stereo.wav"), WavBytes::pcm16(2, 44100, {1, 2, 3, 4}));
    VirtualConfig config;
    config.input = VirtualConfig::Input::File;
    config.inputFile = dir.file("mono.wav");
    // A mono file is heard on both sides, and the fourth frame lies past its end, so it is silent.
    EXPECT_EQ(recordStereo(config, 4, 44100),
              (std::vector<int16_t> {10, 10, -20, -20, 30, 30, 0, 0}));
    // recordStereo builds a new card on each call, so the changed path takes effect and the file
    // starts from its beginning.
    config.inputFile = dir.file("stereo.wav");
    EXPECT_EQ(recordStereo(config, 3, 44100), (std::vector<int16_t> {1, 2, 3, 4, 0, 0}));
}

TEST(VirtualInputSources, UnreadableFileFallsBackToLoopbackWithAMessage)
{
    TempDir dir;
    VirtualConfig config;
    config.input = VirtualConfig::Input::File;
    config.inputFile = dir.file("absent.wav");
    // Capturing starts before the card exists and ends after both opens, so the message is caught
    // whichever of these steps prints it.
    testing::internal::CaptureStderr();
    HandDrivenCard t(config);
    const HWAVEOUT out = t.openOutput(pcmFormat(2, 44100));
    const HWAVEIN in = t.openInput(pcmFormat(2, 44100));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("absent.wav"), std::string::npos) << message;
    EXPECT_NE(message.find("loopback"), std::string::npos) << message;

    // 8 bytes are two stereo frames, so the ramp from 40 fills them with 40 to 43. Recording is
    // started before the write, and the same two frames of clock time both play and record them.
    HeaderBuffer &played = t.newBuffer(8), &recorded = t.newBuffer(8);
    played.fillRamp(40);
    t.add(in, recorded);
    ASSERT_EQ(t.card.waveInStart(in), MMSYSERR_NOERROR);
    t.write(out, played);
    t.card.advance(2);
    EXPECT_EQ(recorded.samples(4), (std::vector<int16_t> {40, 41, 42, 43}));
}

TEST(VirtualOutputFile, HoldsWhatTheOutputPlayedInOrder)
{
    TempDir dir;
    VirtualConfig config;
    config.outputFile = dir.file("played.wav");
    {
        HandDrivenCard t(config);
        const HWAVEOUT out = t.openOutput(pcmFormat(1, 22050));
        // In 16-bit mono, a holds the three samples 1, 2, 3 and b the two samples -5, -4.
        HeaderBuffer &a = t.newBuffer(6), &b = t.newBuffer(4);
        a.fillRamp(1);
        b.fillRamp(-5);
        t.card.advance(100); // silence before anything was written is not kept
        t.write(out, a);
        t.write(out, b);
        // Runs on past the end of b; the silence that follows must not be in the file either.
        t.card.advance(100);
        ASSERT_EQ(t.card.waveOutClose(out), MMSYSERR_NOERROR);
    }
    std::string error;
    const auto sound = readWav(config.outputFile, error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->channels, 1);
    EXPECT_EQ(sound->rate, 22050u);
    EXPECT_EQ(sound->samples, (std::vector<int16_t> {1, 2, 3, -5, -4}));
}

TEST(VirtualOutputFile, UnwritablePathIsReportedAndPlaybackGoesOn)
{
    VirtualConfig config;
    config.outputFile = "/nonexistent-folder/out.wav";
    testing::internal::CaptureStderr();
    HandDrivenCard t(config);
    const HWAVEOUT out = t.openOutput(pcmFormat(2, 44100));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("/nonexistent-folder/out.wav"), std::string::npos) << message;
    // 16 bytes are four stereo frames, just what the clock is moved by below, so the header must
    // come back although no file takes the sound.
    HeaderBuffer &a = t.newBuffer(16);
    t.write(out, a);
    t.card.advance(4);
    EXPECT_TRUE(a.done());
}

} // namespace
