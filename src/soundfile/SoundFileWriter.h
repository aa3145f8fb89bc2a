#pragma once

#include "soundfile/CheckedFileIo.h"
#include "soundfile/RateConverter.h"
#include "soundfile/SndfileHandle.h"
#include "soundfile/SoundFileType.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SoundFileTags
{
    std::string title;
    std::string author;
};

struct SoundFileWriteOptions
{
    bool wav24Bit = false;
    SoundFileTags tags;
    // The frames that will be written, when known; more are refused. A WAV file of a length
    // not known, or too long for WAV's 32-bit sizes, is written as RF64.
    int64_t frames = -1;
};

// Writes 16-bit frames to a sound file of the type its name asks for; a type that cannot hold the
// sound's rate (Opus) gets it converted to the next rate up that it holds. Everything goes to a
// temporary file beside the target, and the target is replaced only by commit(): a failed or
// abandoned write leaves no partial file behind and an existing target as it was.
class SoundFileWriter
{
public:
    // Nothing, and the reason in `error`, when the file cannot be started.
    static std::unique_ptr<SoundFileWriter> create(const std::string &path, SoundFileType type,
                                                   int channels, int rateHz,
                                                   const SoundFileWriteOptions &options,
                                                   std::string &error);
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter &) = delete;
    SoundFileWriter &operator=(const SoundFileWriter &) = delete;

    // `frames` interleaved frames of channels() samples each. False once anything failed; the
    // reason is kept for commit().
    bool writeFrames(const int16_t *samples, size_t frames);
    // Finishes the file and flushes it to the disk, still under its temporary name; false, with
    // the reason, and nothing left behind, when that fails.
    bool finish(std::string &error);
    // Finishes the file (unless finish() did) and renames it over the target.
    bool commit(std::string &error);

    int channels() const { return channels_; }
    const std::string &temporaryPath() const { return temporaryPath_; }

private:
    SoundFileWriter(std::string path, std::string temporaryPath, int fd, int channels, bool lossy);
    bool start(int format, int rateHz, const SoundFileWriteOptions &options, std::string &error);
    bool open(int format, int rateHz, int64_t frames, std::string &error);
    bool writeFloats(const float *samples, size_t frames); // frames = 0 drains the converter
    bool checked(bool libraryDone);
    bool fail(const std::string &reason);
    void abandon();

    std::string path_;
    std::string temporaryPath_;
    int fd_ = -1;
    int channels_ = 0;
    bool lossy_ = false;
    std::vector<float> floats_; // lossy types are given float samples
    std::unique_ptr<RateConverter> converter_; // only when the file's rate is not the sound's
    std::vector<float> converted_;
    CheckedFileIo io_; // declared before file_, which writes through it until it is closed
    SndfilePtr file_;
    int64_t framesLeft_ = -1; // of those announced; -1 when none were
    std::string failure_;
};
