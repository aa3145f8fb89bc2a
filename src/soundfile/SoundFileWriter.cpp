#include "soundfile/SoundFileWriter.h"

#include "soundfile/PartFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

std::string systemReason(int code)
{
    return std::strerror(code);
}

// This libsndfile's MP3 encoder garbles 16-bit input; given the same samples as float, every
// lossy encoder gets them unchanged.
bool lossy(SoundFileType type)
{
    return type != SoundFileType::Wav && type != SoundFileType::Flac;
}

// The rate the file is written at: the sound's own, or for a type that holds only some rates
// the lowest of them that keeps all of the sound's band; 0 when none does.
int fileRate(SoundFileType type, int rateHz)
{
    const std::vector<int> rates = ratesOnly(type);
    if (rates.empty())
        return rateHz;
    // The rates ascend, so the first match is the lowest: for Opus 44100 Hz becomes 48000, 11025
    // becomes 12000, and 96000 finds none.
    for (int rate : rates) {
        if (rate >= rateHz)
            return rate;
    }
    return 0;
}

// A WAV file's sizes are 32 bits, and the header and tags need room beside the sound.
constexpr int64_t wavLimitBytes = int64_t {UINT32_MAX} - (int64_t {1} << 20);

} // namespace

std::unique_ptr<SoundFileWriter>
SoundFileWriter::create(const std::string &path, SoundFileType type, int channels, int rateHz,
                        const SoundFileWriteOptions &options, std::string &error)
{
    const int rate = fileRate(type, rateHz);
    if (rate == 0) {
        error = path + ": this file type cannot hold sound at " + std::to_string(rateHz) + " Hz";
        return nullptr;
    }
    std::unique_ptr<RateConverter> converter;
    if (rate != rateHz && !(converter = RateConverter::create(rateHz, rate, channels, error))) {
        error = "cannot write " + path + ": " + error;
        return nullptr;
    }
    std::string temporaryPath;
    const int fd = createPartFile(path, temporaryPath, error);
    if (fd < 0) {
        error = "cannot create a file beside " + path + ": " + error;
        return nullptr;
    }
    std::unique_ptr<SoundFileWriter> writer(
        new SoundFileWriter(path, temporaryPath, fd, channels, lossy(type)));
    writer->converter_ = std::move(converter);
    if (!writer->start(sndfileFormat(type, options.wav24Bit), rate, options, error))
        return nullptr;
    return writer;
}

SoundFileWriter::SoundFileWriter(std::string path, std::string temporaryPath, int fd, int channels,
                                 bool lossy)
    : path_(std::move(path))
    , temporaryPath_(std::move(temporaryPath))
    , fd_(fd)
    , channels_(channels)
    , lossy_(lossy)
    , io_(fd)
{
}

SoundFileWriter::~SoundFileWriter()
{
    abandon();
}

bool SoundFileWriter::start(int format, int rateHz, const SoundFileWriteOptions &options,
                            std::string &error)
{
    if (!open(format, rateHz, options.frames, error))
        return false;
    framesLeft_ = options.frames;
    // Some types put their tags before the sound, so they go in first.
    if (!options.tags.title.empty())
        sf_set_string(file_.get(), SF_STR_TITLE, options.tags.title.c_str());
    if (!options.tags.author.empty())
        sf_set_string(file_.get(), SF_STR_ARTIST, options.tags.author.c_str());
    return true;
}

bool SoundFileWriter::open(int format, int rateHz, int64_t frames, std::string &error)
{
    const bool wav = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV;
    const int64_t frameBytes
        = int64_t {channels_} * ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 3 : 2);
    const bool rf64 = wav && (frames < 0 || frames > wavLimitBytes / frameBytes);
    SF_INFO info {};
    info.samplerate = rateHz;
    info.channels = channels_;
    info.format = rf64 ? SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK) : format;
    file_.reset(sf_open_virtual(CheckedFileIo::table(), SFM_WRITE, &info, &io_));
    if (!file_) {
        error = "cannot write " + path_ + ": "
            + (io_.failed() ? io_.reason() : std::string(sf_strerror(nullptr)));
        return false;
    }
    // Of a length not known: a plain WAV file after all when it ends up short enough.
    if (rf64 && frames < 0
        && sf_command(file_.get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE) {
        error = "cannot write " + path_ + ": this libsndfile cannot switch to RF64 past 4 GiB";
        return false;
    }
    return true;
}

// What the system said comes first: libsndfile's own text for a failed write is often a
// generic one ("Unspecified internal error"), and some of its encoders say nothing at all.
bool SoundFileWriter::checked(bool libraryDone)
{
    if (io_.failed())
        return fail(io_.reason());
    if (!libraryDone)
        return fail(sf_strerror(file_.get()));
    return true;
}

bool SoundFileWriter::fail(const std::string &reason)
{
    if (failure_.empty())
        failure_ = "writing " + path_ + " failed: " + reason;
    return false;
}

bool SoundFileWriter::writeFrames(const int16_t *samples, size_t frames)
{
    if (!failure_.empty() || !file_)
        return false;
    if (framesLeft_ >= 0) {
        if (int64_t(frames) > framesLeft_)
            return fail("more sound than the file was started for");
        framesLeft_ -= int64_t(frames);
    }
    const auto count = static_cast<sf_count_t>(frames);
    if (!lossy_) {
        return checked(sf_writef_short(file_.get(), samples, count) == count);
    }
    floats_.resize(frames * size_t(channels_));
    for (size_t i = 0; i < floats_.size(); ++i)
        floats_[i] = float(samples[i]) * (1.0f / 32768.0f);
    return writeFloats(floats_.data(), frames);
}

bool SoundFileWriter::writeFloats(const float *samples, size_t frames)
{
    if (converter_) {
        converted_.clear();
        std::string reason;
        if (!converter_->convert(samples, frames, converted_, reason))
            return fail(reason);
        samples = converted_.data();
        frames = converted_.size() / size_t(channels_);
    }
    const auto count = static_cast<sf_count_t>(frames);
    return checked(sf_writef_float(file_.get(), samples, count) == count);
}

bool SoundFileWriter::finish(std::string &error)
{
    // What the rate converter still holds is the end of the sound.
    if (failure_.empty() && converter_ && file_)
        writeFloats(nullptr, 0);
    if (failure_.empty() && file_) {
        const bool closed = closeSndfile(file_) && io_.finish();
        if (io_.failed() || !closed)
            fail(io_.failed() ? io_.reason() : "the file could not be finished");
    }
    if (failure_.empty() && fd_ >= 0 && ::fsync(fd_) != 0)
        fail(systemReason(errno));
    if (failure_.empty() && fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0)
        fail(systemReason(errno));
    if (failure_.empty())
        return true;
    error = failure_;
    abandon();
    return false;
}

bool SoundFileWriter::commit(std::string &error)
{
    if (!finish(error))
        return false;
    if (temporaryPath_.empty() || std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        fail(temporaryPath_.empty() ? "it was given up before" : systemReason(errno));
        error = failure_;
        abandon();
        return false;
    }
    temporaryPath_.clear();
    return true;
}

void SoundFileWriter::abandon()
{
    // libsndfile closes first because sf_close() may still write to the descriptor. With both
    // members and the path cleared, the destructor's later call does nothing.
    file_.reset();
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporaryPath_.empty())
        ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
}
