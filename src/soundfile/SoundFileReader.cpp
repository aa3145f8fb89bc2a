/*
 * Decodes a sound file with libsndfile and hands it out as interleaved 16-bit frames. Where
 * exact() holds, the library's shorts go straight to the caller; otherwise blocks of floats pass
 * through refill() and, if the rate differs, the converter into pending_, and are dithered on
 * delivery. Both paths read the file directly or, after decodeAhead(), take blocks that
 * decodeBlock() filled on another thread. Each read is judged by endProblem(), and the first
 * failure stays in error_ and stops later reads. Rate and threading must be settled before the
 * first read.
 */
#include "soundfile/SoundFileReader.h"

#include "soundfile/LibraryMessages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr size_t BlockFrames = 8192;

// libsndfile knows no more than "format not recognised" for these; the user deserves better.
std::string whyUnopenable(const std::string &path)
{
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (code)
        return code.message();
    if (std::filesystem::is_directory(status))
        return "it is a folder, not a sound file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    if (std::filesystem::file_size(path, code) == 0 && !code)
        return "it is empty";
    // With no handle, this gives the library's error from the last failed open, so no other
    // libsndfile open may come between that failure and this call.
    return sf_strerror(nullptr);
}

// libsndfile shortens a WAV-like file whose data chunk claims more than the file holds and
// notes it in its log as "data : N (should be M)".
bool claimsMoreThanItHolds(SNDFILE *file)
{
    std::string log(4096, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), int(log.size()));
    size_t at = 0;
    while ((at = log.find("data", at)) != std::string::npos) {
        // On a last line without a newline, end is npos: substr then takes the rest of the log,
        // and the next find from npos ends the loop.
        const size_t end = log.find('\n', at);
        if (log.substr(at, end - at).find("(should be") != std::string::npos)
            return true;
        at = end;
    }
    return false;
}

// Companded u-law and A-law samples expand to no more than 16 bits, so they count as shallow.
// Whatever is not listed, such as 24-bit, float or Vorbis, counts as deeper and gets dithered.
bool deeperThan16Bits(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return false;
    default:
        return true;
    }
}

} // namespace

std::unique_ptr<SoundFileReader> SoundFileReader::open(const std::string &path, int rateHz,
                                                       std::string &error, Length length)
{
    // Opening a FIFO would wait for a writer, and a device may never end.
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    // A folder, or a path whose status cannot be had, is let through so that whyUnopenable() can
    // word the reason once sf_open has failed.
    if (!code && !std::filesystem::is_regular_file(status)
        && !std::filesystem::is_directory(status)) {
        error = "cannot read " + path + ": it is not a regular file";
        return nullptr;
    }
    SF_INFO info {};
    SndfilePtr file;
    bool truncated = false;
    {
        const QuietLibraryMessages quiet;
        file.reset(sf_open(path.c_str(), SFM_READ, &info));
        truncated = file && length == Length::Exact && claimsMoreThanItHolds(file.get());
    }
    if (!file) {
        error = "cannot read " + path + ": " + whyUnopenable(path);
        return nullptr;
    }
    if (truncated) {
        error = "cannot read " + path + ": it is truncated (shorter than its header says)";
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = "cannot read " + path + ": it names no channels or no rate";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<SoundFileReader> reader(
        new SoundFileReader(path, std::move(file), info, length));
    if (!reader->convertTo(rateHz, error))
        return nullptr;
    return reader;
}

SoundFileReader::SoundFileReader(std::string path, SndfilePtr file, const SF_INFO &info,
                                 Length length)
    : path_(std::move(path))
    , file_(std::move(file))
    , info_(info)
    , rateHz_(info.samplerate)
    , length_(length)
{
}

bool SoundFileReader::convertTo(int rateHz, std::string &error)
{
    rateHz_ = rateHz > 0 ? rateHz : info_.samplerate;
    // Dropping the old converter first lets a reader return to the file's own rate: a 44100 Hz
    // file opened for 48000 and then given 0 ends with no converter, and exact() can hold again.
    converter_.reset();
    if (rateHz_ == info_.samplerate)
        return true;
    converter_ = RateConverter::create(info_.samplerate, rateHz_, info_.channels, error);
    if (!converter_)
        error = "cannot read " + path_ + ": " + error;
    return converter_ != nullptr;
}

void SoundFileReader::decodeAhead()
{
    // A few blocks: enough to ride out an uneven decoder, bounded whatever the length.
    constexpr size_t Depth = 4;
    // The callback works on file_ and framesRead_ through this. ahead_ is declared after both, so
    // it is destroyed before them.
    ahead_
        = std::make_unique<DecodeAhead>([this](DecodedBlock &block) { decodeBlock(block); }, Depth);
}

bool SoundFileReader::exact() const
{
    // The decoding thread asks this too, to choose between shorts and floats, so converter_ must
    // not change while blocks are being decoded.
    return !converter_ && !deeperThan16Bits(info_.format);
}

bool SoundFileReader::fail(const std::string &reason)
{
    // The first reason is kept, as later failures may merely follow from it. The result is false
    // so that callers can return it directly.
    if (error_.empty())
        error_ = "reading " + path_ + " failed: " + reason;
    return false;
}

size_t SoundFileReader::readFrames(int16_t *out, size_t frames)
{
    if (!error_.empty())
        return 0;
    if (exact())
        return ahead_ ? readExactAhead(out, frames) : readExact(out, frames);
    const size_t channels = size_t(info_.channels);
    size_t done = 0;
    while (done < frames) {
        if (pendingAt_ == pending_.size() && !refill())
            break;
        // pendingAt_ counts samples, not frames. In stereo, with 8 samples pending and 2
        // delivered, 3 frames are available; if 2 are wanted, 4 samples are dithered and
        // pendingAt_ becomes 6.
        const size_t available = (pending_.size() - pendingAt_) / channels;
        const size_t take = std::min(available, frames - done);
        dither_.toInt16(pending_.data() + pendingAt_, out + done * channels, take * channels);
        pendingAt_ += take * channels;
        done += take;
    }
    return done;
}

size_t SoundFileReader::readExact(int16_t *out, size_t frames)
{
    sf_count_t got = 0;
    {
        const QuietLibraryMessages quiet;
        got = sf_readf_short(file_.get(), out, sf_count_t(frames));
    }
    // The result can be ignored: a failure is recorded in error_, and frames that did arrive are
    // still delivered.
    checkEnd(got, sf_count_t(frames));
    return size_t(std::max<sf_count_t>(got, 0));
}

size_t SoundFileReader::readExactAhead(int16_t *out, size_t frames)
{
    const size_t channels = size_t(info_.channels);
    size_t done = 0;
    while (done < frames) {
        if (shortsAt_ == shorts_.size()) {
            if (aheadEnded_)
                break;
            DecodedBlock &block = ahead_->take();
            aheadEnded_ = block.last;
            // Swapping avoids a copy; the spent vector goes into the block, and decodeBlock() sets
            // its size anew when it fills one.
            shorts_.swap(block.shorts);
            shortsAt_ = 0;
            if (!block.error.empty()) {
                fail(block.error);
                break;
            }
        }
        const size_t take = std::min((shorts_.size() - shortsAt_) / channels, frames - done);
        std::copy_n(shorts_.data() + shortsAt_, take * channels, out + done * channels);
        shortsAt_ += take * channels;
        done += take;
    }
    if (aheadEnded_ && shortsAt_ == shorts_.size())
        ahead_.reset(); // the thread is done: let it go before the caller says anything
    return done;
}

// Puts the next converted (or only deepened) block into pending_; false at the end or on a
// failure.
bool SoundFileReader::refill()
{
    pending_.clear();
    pendingAt_ = 0;
    // The converter may take in a whole block and give nothing out yet, so this goes on until
    // there is output or the input ends.
    while (pending_.empty() && !inputDone_) {
        std::vector<float> block;
        if (!(ahead_ ? takeBlock(block) : readBlock(block)))
            return false;
        inputDone_ = block.empty();
        if (!converter_) {
            pending_ = std::move(block);
            continue;
        }
        std::string reason;
        const size_t frames = block.size() / size_t(info_.channels);
        // The empty block at the end is passed on as well: zero frames drain what the converter
        // still holds.
        if (!converter_->convert(block.data(), frames, pending_, reason))
            return fail(reason);
    }
    return !pending_.empty();
}

bool SoundFileReader::readBlock(std::vector<float> &block)
{
    block.resize(BlockFrames * size_t(info_.channels));
    sf_count_t got = 0;
    {
        const QuietLibraryMessages quiet;
        got = sf_readf_float(file_.get(), block.data(), sf_count_t(BlockFrames));
    }
    block.resize(size_t(std::max<sf_count_t>(got, 0)) * size_t(info_.channels));
    return checkEnd(got, sf_count_t(BlockFrames));
}

// An empty block at the end; the thread is let go once the last block is taken.
bool SoundFileReader::takeBlock(std::vector<float> &block)
{
    block.clear();
    if (aheadEnded_)
        return true;
    DecodedBlock &taken = ahead_->take();
    aheadEnded_ = taken.last;
    block.swap(taken.floats);
    // Copied, because taken refers to a block obtained from ahead_, which may be released before
    // the text is used.
    const std::string error = taken.error;
    if (aheadEnded_)
        ahead_.reset();
    return error.empty() || fail(error);
}

// On the decoding thread: touches the file, the count of frames read and the block alone.
void SoundFileReader::decodeBlock(DecodedBlock &block)
{
    const size_t samples = BlockFrames * size_t(info_.channels);
    sf_count_t got = 0;
    {
        const QuietLibraryMessages quiet;
        if (exact()) {
            block.shorts.resize(samples);
            got = sf_readf_short(file_.get(), block.shorts.data(), sf_count_t(BlockFrames));
        } else {
            block.floats.resize(samples);
            got = sf_readf_float(file_.get(), block.floats.data(), sf_count_t(BlockFrames));
        }
    }
    const size_t kept = size_t(std::max<sf_count_t>(got, 0)) * size_t(info_.channels);
    // The kind not in use is emptied, and the other is cut to the samples really read, so sizes
    // tell the reader how much there is.
    block.shorts.resize(exact() ? kept : 0);
    block.floats.resize(exact() ? 0 : kept);
    block.error = endProblem(got, sf_count_t(BlockFrames));
    // A file of 10000 frames gives blocks of 8192 and 1808, the second being last. One of exactly
    // 16384 gives two full blocks and then an empty last one.
    block.last = got != sf_count_t(BlockFrames) || !block.error.empty();
}

// A short read is the end of the file; it must not come before the end the header promised.
bool SoundFileReader::checkEnd(sf_count_t got, sf_count_t asked)
{
    // Runs on the reading thread. decodeBlock() calls endProblem() itself and sends the text along
    // in the block, which leaves error_ to the reading thread.
    const std::string problem = endProblem(got, asked);
    return problem.empty() || fail(problem);
}

std::string SoundFileReader::endProblem(sf_count_t got, sf_count_t asked)
{
    // Counted before the tests below, which need the total including this read; a negative count
    // adds nothing.
    framesRead_ += std::max<sf_count_t>(got, 0);
    if (got == asked)
        return {};
    if (sf_error(file_.get()) != SF_ERR_NO_ERROR)
        return sf_strerror(file_.get());
    // With 10000 frames promised and 9000 present, the second block brings 808, the total stops at
    // 9000, and the read is reported as a failure. Length::AsFound accepts the same file as simply
    // ended.
    if (length_ == Length::Exact && framesRead_ < info_.frames)
        return "it ends after " + std::to_string(framesRead_) + " of its "
            + std::to_string(info_.frames) + " frames";
    return {};
}
