/*
 * Loads a whole sound into memory and writes one piece by piece, both through libsndfile.
 * readWav() checks the size, the container and the sample format in that order before it makes
 * room for samples, and the first refusal puts its reason in `error`. append() first completes a
 * frame left over from the call before, passes whole frames to writeFrames() and keeps the rest in
 * partial_. A failure stays in failed_, so later appends are refused and finish() reports it.
 */
#include "wave/virtual/WavFile.h"

#include "soundfile/SoundFileReader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

constexpr uint64_t MaxReadBytes = 1ull << 30;
constexpr uint32_t HeaderBytes = 44;
// The largest value of a 32-bit size field, less the header: 4294967295 - 44 = 4294967251 bytes.
constexpr uint64_t MaxDataBytes = std::numeric_limits<uint32_t>::max() - HeaderBytes;

bool isWav(int format)
{
    // The mask drops the sample encoding from the format word and leaves the container type.
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
}

bool sizeFits(const std::string &path, std::string &error)
{
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    // A size that cannot be read passes, so that opening the file gives the reason.
    if (!code && size > MaxReadBytes) {
        error = path + " is larger than 1 GiB";
        return false;
    }
    return true;
}

} // namespace

std::optional<WavSound> readWav(const std::string &path, std::string &error)
{
    if (!sizeFits(path, error))
        return std::nullopt;
    // Files written while streaming may claim more data than they hold.
    auto reader = SoundFileReader::open(path, 0, error, SoundFileReader::Length::AsFound);
    if (!reader)
        return std::nullopt;
    if (!isWav(reader->format())) {
        error = path + " is not a WAV file";
        return std::nullopt;
    }
    if ((reader->format() & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16
        || (reader->channels() != 1 && reader->channels() != 2)) {
        error = path + ": it is not 16-bit PCM, mono or stereo";
        return std::nullopt;
    }
    WavSound sound;
    sound.channels = uint16_t(reader->channels());
    sound.rate = uint32_t(reader->rateHz());
    sound.samples.resize(size_t(reader->fileFrames()) * sound.channels);
    const size_t frames = reader->readFrames(sound.samples.data(), size_t(reader->fileFrames()));
    // Keeps just the frames that were really read, since fewer may arrive than the reader
    // announced.
    sound.samples.resize(frames * sound.channels);
    if (!reader->error().empty()) {
        error = reader->error();
        return std::nullopt;
    }
    return sound;
}

std::optional<WavWriter> WavWriter::create(const std::string &path, uint16_t channels,
                                           uint32_t rate, uint16_t bitsPerSample,
                                           std::string &error)
{
    const size_t frameBytes = size_t(channels) * bitsPerSample / 8;
    // The frame must fit partial_: 4 channels take 4 * 16 / 8 = 8 bytes, 5 would take 10.
    if (bitsPerSample != 16 || channels < 1 || frameBytes > sizeof(partial_)) {
        error = "cannot create " + path + ": only 16-bit WAV files of up to 4 channels";
        return std::nullopt;
    }
    SF_INFO info {};
    info.samplerate = int(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndfilePtr file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) {
        // No handle exists after a failed open, so libsndfile is asked for its general last error.
        error = "cannot create " + path + ": " + sf_strerror(nullptr);
        return std::nullopt;
    }
    return WavWriter(std::move(file), frameBytes);
}

WavWriter::~WavWriter()
{
    if (file_)
        finish();
}

bool WavWriter::writeFrames(const unsigned char *bytes, size_t frames)
{
    // Two bytes a sample: 1500 stereo frames are 6000 bytes or 3000 samples, written as blocks of
    // 1024, 1024 and 952.
    const size_t samples = frames * frameBytes_ / 2;
    std::array<int16_t, 1024> block;
    for (size_t at = 0; at < samples && !failed_; at += block.size()) {
        const size_t count = std::min(block.size(), samples - at);
        std::memcpy(block.data(), bytes + at * 2, count * 2); // the bytes need not be aligned
        failed_ = sf_write_short(file_.get(), block.data(), sf_count_t(count)) != sf_count_t(count);
    }
    return !failed_;
}

// Completes a frame begun by an earlier append from the front of `data`; returns the frames
// it completed (0 or 1).
size_t WavWriter::completeFrame(const unsigned char *&data, size_t &bytes)
{
    if (partialBytes_ == 0)
        return 0;
    const size_t take = std::min(bytes, frameBytes_ - partialBytes_);
    std::memcpy(partial_.data() + partialBytes_, data, take);
    partialBytes_ += take;
    data += take;
    bytes -= take;
    if (partialBytes_ < frameBytes_)
        return 0;
    partialBytes_ = 0;
    return 1;
}

bool WavWriter::append(const void *data, size_t bytes)
{
    if (failed_ || !file_)
        return false;
    // A piece that would cross the limit is refused whole, and the writer takes nothing more after
    // it.
    if (dataBytes_ + bytes > MaxDataBytes) {
        failed_ = true;
        return false;
    }
    auto *from = static_cast<const unsigned char *>(data);
    dataBytes_ += bytes;
    if (completeFrame(from, bytes) && !writeFrames(partial_.data(), 1))
        return false;
    if (partialBytes_ > 0)
        return true; // all of it went into the frame begun earlier
    const size_t frames = bytes / frameBytes_;
    if (!writeFrames(from, frames))
        return false;
    // With 4-byte frames, 6 bytes write one frame and leave 2 here; 5 more bytes then complete
    // that frame and leave 3.
    partialBytes_ = bytes - frames * frameBytes_;
    std::memcpy(partial_.data(), from + frames * frameBytes_, partialBytes_);
    return true;
}

bool WavWriter::finish()
{
    if (!file_)
        return !failed_;
    // Closing comes first in the expression, so the file is closed even when an earlier write had
    // failed.
    failed_ = !closeSndfile(file_) || failed_;
    return !failed_;
}
