#pragma once

#include <cstdint>
#include <string>

// How a run divides the sound between file and device. Sample and byte counts are 64-bit.
struct BufferGeometry
{
    int32_t blockSize = 0; // logical buffers per physical block as used, a divisor of noOfBuffers
    int32_t physicalBlockCount = 0;
    int32_t buffersPerBlock = 0;
    int64_t framesPerBuffer = 0;
    int64_t framesPerBlock = 0;
    int64_t samplesPerBuffer = 352800; // file side; the figure of an engine that has not run yet
    int64_t bytesPerBuffer = 0;
    int32_t deviceChannels = 0;
    int64_t deviceBufferBytes = 88200;
    int64_t mixBufferSamples = 0;
};

// The engine settings the geometry is worked out from.
struct GeometrySettings
{
    float timeSlice = 2.0f; // seconds held by all buffers together
    int32_t sampleRate = 32000;
    int32_t noOfBuffers = 8;
    int32_t blockSize = 2;
    int32_t frameSize = 8;
    int32_t noOfTracks = 8;
    int32_t channelMode = 2; // the run's RecordMode or PlaybackMode
};

// Limits that keep settings and headers from sizing buffers without bound.
constexpr int32_t MaxNoOfBuffers = 1024;
constexpr int32_t MaxTracks = 8;
constexpr int64_t MaxBufferMemoryBytes = int64_t {1} << 30;

// Device channels for a run's channel mode: 2 for stereo (2), 1 for anything else, so that a mode
// read from a file can never size a device buffer apart from the mix buffer that fills it.
int32_t deviceChannelsForMode(int32_t channelMode);

// The largest divisor of noOfBuffers that is not above blockSize (at least 1), so that the
// logical buffers always fill whole physical blocks.
int32_t effectiveBlockSize(int32_t blockSize, int32_t noOfBuffers);

// Works the geometry out, or says in error why the settings cannot be used (geometry untouched).
bool computeBufferGeometry(const GeometrySettings &settings, BufferGeometry &geometry,
                           std::string &error);

// The geometry of a run that writes a file, not to a device: one buffer of `framesPerPass` frames
// a block, one block, mixed to `outputChannels`.
BufferGeometry filePassGeometry(int32_t frameSize, int64_t framesPerPass, int32_t outputChannels);
