/*
 * Writes sound into a hidden temporary file that takes the target's name at the end. create()
 * settles the rate, builds a converter if that differs from the sound's, makes the temporary file
 * and opens libsndfile on its descriptor. writeFrames() then passes 16-bit samples straight on for
 * WAV and FLAC, and turns them into float, converted where needed, for the lossy types. commit()
 * calls finish() and renames; the destructor abandons whatever was not committed. The first
 * failure is kept in failure_ and blocks later writes.
 */
#include "soundfile/SoundFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace {

std::string systemReason(int code)
{
    return std::strerror(code);
}

// A new file beside `path`, created with the usual permissions (the umask applies), so the
// rename that ends the write stays on one file system.
int createBeside(const std::string &path, std::string &temporaryPath, std::string &error)
{
    static std::atomic<unsigned> counter {0};
    const std::filesystem::path target(path);
    // For take.wav the name is like .take.wav.1234-0.part: process id, then a counter shared by
    // all writers in the process. O_EXCL refuses a name already in use, and only that case
    // (EEXIST) moves on to the next number; any other error ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + target.filename().string() + "." + std::to_string(getpid())
            + "-" + std::to_string(counter++) + ".part";
        temporaryPath = (target.parent_path() / name).string();
        const int fd = ::open(temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0)
                error = "cannot create a file beside " + path + ": " + systemReason(errno);
            return fd;
        }
    }
    error = "cannot create a file beside " + path + ": too many left-over temporary files";
    return -1;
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
    const int fd = createBeside(path, temporaryPath, error);
    if (fd < 0)
        return nullptr;
    // From here on the writer owns the descriptor and the temporary file, so a failed start()
    // removes both through the destructor.
    std::unique_ptr<SoundFileWriter> writer(
        new SoundFileWriter(path, temporaryPath, fd, channels, lossy(type)));
    writer->converter_ = std::move(converter);
    if (!writer->start(sndfileFormat(type, options.wav24Bit), rate, options.tags, error))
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
{
}

SoundFileWriter::~SoundFileWriter()
{
    abandon();
}

bool SoundFileWriter::start(int format, int rateHz, const SoundFileTags &tags, std::string &error)
{
    SF_INFO info {};
    info.samplerate = rateHz;
    info.channels = channels_;
    info.format = format;
    // SF_FALSE leaves the descriptor open after sf_close(), because finish() still has to fsync
    // it.
    file_.reset(sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE));
    if (!file_) {
        error = "cannot write " + path_ + ": " + sf_strerror(nullptr);
        return false;
    }
    // Some types put their tags before the sound, so they go in first.
    if (!tags.title.empty())
        sf_set_string(file_.get(), SF_STR_TITLE, tags.title.c_str());
    if (!tags.author.empty())
        sf_set_string(file_.get(), SF_STR_ARTIST, tags.author.c_str());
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
    const auto count = static_cast<sf_count_t>(frames);
    // A converter exists for Opus alone, which is lossy, so this direct path never skips one.
    if (!lossy_) {
        if (sf_writef_short(file_.get(), samples, count) != count)
            return fail(sf_strerror(file_.get()));
        return true;
    }
    floats_.resize(frames * size_t(channels_));
    // Dividing by 32768 maps -32768 to -1.0 and 16384 to 0.5, values float holds exactly.
    for (size_t i = 0; i < floats_.size(); ++i)
        floats_[i] = float(samples[i]) * (1.0f / 32768.0f);
    return writeFloats(floats_.data(), frames);
}

bool SoundFileWriter::writeFloats(const float *samples, size_t frames)
{
    if (converter_) {
        // convert() appends, so the previous block is cleared out or it would be written twice.
        converted_.clear();
        std::string reason;
        if (!converter_->convert(samples, frames, converted_, reason))
            return fail(reason);
        samples = converted_.data();
        frames = converted_.size() / size_t(channels_);
    }
    const auto count = static_cast<sf_count_t>(frames);
    if (sf_writef_float(file_.get(), samples, count) != count)
        return fail(sf_strerror(file_.get()));
    return true;
}

// Each step is skipped once something has failed, and closeSndfile() and the exchange clear file_
// and fd_ as they go, so a second call after success has nothing left to do. That lets commit()
// follow finish().
bool SoundFileWriter::finish(std::string &error)
{
    // What the rate converter still holds is the end of the sound.
    if (failure_.empty() && converter_ && file_)
        writeFloats(nullptr, 0);
    // Closing may write buffered samples and header fields, so it comes before the fsync.
    if (failure_.empty() && file_ && !closeSndfile(file_))
        fail("the file could not be finished");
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
