#pragma once

#include "soundfile/DecodeAhead.h"
#include "soundfile/Dither.h"
#include "soundfile/RateConverter.h"
#include "soundfile/SndfileHandle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Reads any sound file libsndfile knows and delivers 16-bit frames at the rate asked for.
// 16-bit (or shallower) sources at that rate come through bit for bit; deeper, float and lossy
// sources are dithered down to 16 bits, and other rates are converted on the way.
class SoundFileReader
{
public:
    enum class Length {
        Exact, // a file that holds less than its header promises is refused
        AsFound, // such a file is read as far as it goes (files written while streaming)
    };

    // Nothing, and a message naming the file and the reason in `error`, when it cannot be read.
    // rateHz = 0 keeps the file's own rate.
    static std::unique_ptr<SoundFileReader> open(const std::string &path, int rateHz,
                                                 std::string &error, Length length = Length::Exact);
    SoundFileReader(const SoundFileReader &) = delete;
    SoundFileReader &operator=(const SoundFileReader &) = delete;

    // From now on delivers frames at rateHz (0: the file's own rate) instead of the rate it was
    // opened for; only before the first read. False, with a message naming the file and the
    // reason in `error`, when that rate conversion is not available.
    bool convertTo(int rateHz, std::string &error);
    // From now on the file is decoded on a thread of its own, a few blocks ahead of readFrames,
    // which converts them; only before the first read. A reader whose caller prints while it
    // reads must let the reader go first: the decoding thread keeps the library's messages off
    // standard error while it decodes.
    void decodeAhead();

    int channels() const { return info_.channels; }
    int fileRateHz() const { return info_.samplerate; }
    int rateHz() const { return rateHz_; }
    int64_t fileFrames() const { return info_.frames; }
    int format() const { return info_.format; } // libsndfile's code

    // Fills `out` with up to `frames` interleaved frames at rateHz(); returns how many. Fewer
    // than asked means the end, or a failure when error() is no longer empty.
    size_t readFrames(int16_t *out, size_t frames);
    const std::string &error() const { return error_; }

private:
    SoundFileReader(std::string path, SndfilePtr file, const SF_INFO &info, Length length);
    bool exact() const;
    size_t readExact(int16_t *out, size_t frames);
    size_t readExactAhead(int16_t *out, size_t frames);
    bool refill();
    bool readBlock(std::vector<float> &block);
    bool takeBlock(std::vector<float> &block);
    void decodeBlock(DecodedBlock &block);
    bool checkEnd(sf_count_t got, sf_count_t asked);
    std::string endProblem(sf_count_t got, sf_count_t asked);
    bool fail(const std::string &reason);

    std::string path_;
    SndfilePtr file_;
    SF_INFO info_;
    int rateHz_;
    Length length_;
    std::unique_ptr<RateConverter> converter_;
    Dither dither_;
    std::vector<float> pending_; // converted frames not yet delivered
    size_t pendingAt_ = 0; // samples of pending_ already delivered
    int64_t framesRead_ = 0; // from the file
    bool inputDone_ = false;
    std::string error_;
    std::unique_ptr<DecodeAhead> ahead_; // while the file is decoded ahead
    bool aheadEnded_ = false; // the last block was taken
    std::vector<int16_t> shorts_; // a block taken whole, not yet all delivered
    size_t shortsAt_ = 0;
};
