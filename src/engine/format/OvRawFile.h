#pragma once

#include <cstdint>
#include <span>
#include <string>

class MessageHost;

// Block input and output of 16-bit sample arrays at byte offsets in one file.
//
// The object remembers the byte position it last set or reached, so a run that reads or writes
// consecutive blocks never repositions the file. Transfers use pread/pwrite on that position, so
// a "seek" here is only a change of the remembered position; seekCount() counts them so that the
// one-seek-per-jump behaviour stays visible.
//
// Offsets and byte counts are 64-bit: a recording of eight tracks at 44100 Hz passes 2 GiB after
// about fifty minutes.
//
// Misuse (no name given, a transfer the open mode does not allow, a count larger than the array)
// is reported through the host's message box with a text starting "OvRawFile: "; a failed
// operating-system transfer returns false without a message.
class OvRawFile
{
public:
    enum OpenMode : int32_t { Read = 1, Write = 2, ReadWrite = 3 };

    explicit OvRawFile(MessageHost &host);
    ~OvRawFile();
    OvRawFile(const OvRawFile &) = delete;
    OvRawFile &operator=(const OvRawFile &) = delete;

    void Init(int32_t pOpenMode, const std::string &pFilename, bool pWriteThrough);
    bool OpenFile();
    bool CloseFile();

    // pNoOfBytes -1 transfers the whole span; pPosition -1 transfers at the current position.
    bool ReadFile(std::span<int16_t> pBuffer, int64_t pNoOfBytes = -1, int64_t pPosition = -1);
    bool WriteFile(std::span<const int16_t> pBuffer, int64_t pNoOfBytes = -1,
                   int64_t pPosition = -1);
    // The same on byte arrays, for headers and other records that are not samples.
    bool ReadFile(std::span<uint8_t> pBuffer, int64_t pNoOfBytes = -1, int64_t pPosition = -1);
    bool WriteFile(std::span<const uint8_t> pBuffer, int64_t pNoOfBytes = -1,
                   int64_t pPosition = -1);

    int64_t NoOfBytesRead() const { return noOfBytesRead_; }
    int64_t NoOfBytesWritten() const { return noOfBytesWritten_; }

    bool EndOfFile();
    int64_t LengthOfFile();
    void SeekFile(int64_t pLoc);
    bool IsOpen(const std::string &pFilename) const;
    int64_t Position() const { return position_; }

    // Cuts the open file back to length bytes through its descriptor, so that it is always the
    // file this object opened, whatever now carries its name. False when nothing is open.
    bool TruncateFile(int64_t length);
    // The descriptor of the open file, -1 when none is open; it stays owned by this object.
    int descriptor() const { return fd_; }

    // How many times the remembered position was moved other than by a transfer.
    int64_t seekCount() const { return seekCount_; }

private:
    bool readBytes(void *data, std::size_t spanBytes, int64_t noOfBytes, int64_t pPosition);
    bool writeBytes(const void *data, std::size_t spanBytes, int64_t noOfBytes, int64_t pPosition);
    bool prepareTransfer(bool forWrite, std::size_t spanBytes, int64_t &noOfBytes,
                         int64_t pPosition);
    void moveTo(int64_t position);
    void showMessage(const std::string &text);

    MessageHost &host_;
    std::string fileName_;
    int32_t openMode_ = 0;
    bool initialised_ = false;
    bool writeThrough_ = false;
    int fd_ = -1;
    int64_t position_ = 0;
    int64_t sizeAtOpen_ = 0;
    int64_t noOfBytesRead_ = 0;
    int64_t noOfBytesWritten_ = 0;
    int64_t seekCount_ = 0;
};
