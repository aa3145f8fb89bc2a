/*
 * Works out the size of every buffer in a run, going from frames to samples (times frameSize) to
 * bytes (times 2, for 16-bit samples). computeBufferGeometry checks the settings, tests the sizes
 * against the limits while they are still doubles, and only then fills in the integers.
 * filePassGeometry fills the same structure from given figures without any checks.
 */
#include "engine/BufferGeometry.h"

#include "util/Rounding.h"

#include <cmath>

int32_t deviceChannelsForMode(int32_t channelMode)
{
    return channelMode == 2 ? 2 : 1;
}

int32_t effectiveBlockSize(int32_t blockSize, int32_t noOfBuffers)
{
    // Counting down makes the first hit the largest divisor: blockSize 6 with 8 buffers tries 6
    // and 5, then returns 4. A blockSize of 1 or less skips the loop and gives 1.
    for (int32_t d = blockSize; d > 1; --d) {
        if (noOfBuffers % d == 0) {
            return d;
        }
    }
    return 1;
}

namespace {

std::string checkSettings(const GeometrySettings &s)
{
    if (s.noOfBuffers < 1 || s.noOfBuffers > MaxNoOfBuffers) {
        return "The number of buffers must be between 1 and " + std::to_string(MaxNoOfBuffers)
            + ".";
    }
    // NaN compares false with everything, so the test against zero alone would let it through.
    if (!std::isfinite(s.timeSlice) || s.timeSlice <= 0.0f) {
        return "The buffered time must be a positive number of seconds.";
    }
    if (s.noOfTracks < 1 || s.noOfTracks > MaxTracks || s.frameSize != s.noOfTracks) {
        return "The recording's track layout is damaged (" + std::to_string(s.noOfTracks)
            + " tracks in frames of " + std::to_string(s.frameSize) + " samples).";
    }
    if (s.sampleRate < 1) {
        return "The recording's sample rate is not usable.";
    }
    // An empty text means that the settings passed; the caller tests for just that.
    return {};
}

} // namespace

bool computeBufferGeometry(const GeometrySettings &s, BufferGeometry &geometry, std::string &error)
{
    error = checkSettings(s);
    if (!error.empty()) {
        return false;
    }
    // Doubles hold even an absurdly long time without integer overflow, so the limits below can
    // reject it before any cast. The default settings give 2.0 * 32000 = 64000 frames, 8000 for
    // each of 8 buffers.
    const double heldFrames = roundHalfEvenReal(double {s.timeSlice} * s.sampleRate);
    // Rounding down keeps the buffers together within the requested time; frames left over by the
    // division are dropped.
    const double framesPerBuffer = std::floor(heldFrames / s.noOfBuffers);
    const double blockBytes = framesPerBuffer * s.frameSize * 2 * s.noOfBuffers;
    if (framesPerBuffer < 1.0) {
        error = "The buffered time is too short for " + std::to_string(s.noOfBuffers) + " buffers.";
        return false;
    }
    if (blockBytes > double(MaxBufferMemoryBytes)) {
        error = "The buffered time is too long: the buffers would need more than "
            + std::to_string(MaxBufferMemoryBytes >> 20) + " MiB.";
        return false;
    }
    BufferGeometry g;
    g.blockSize = effectiveBlockSize(s.blockSize, s.noOfBuffers);
    g.buffersPerBlock = g.blockSize;
    // The division has no remainder because blockSize was chosen as a divisor: 8 buffers in blocks
    // of 2 make 4 blocks.
    g.physicalBlockCount = s.noOfBuffers / g.blockSize;
    g.framesPerBuffer = static_cast<int64_t>(framesPerBuffer);
    g.framesPerBlock = g.framesPerBuffer * g.buffersPerBlock;
    g.samplesPerBuffer = g.framesPerBuffer * s.frameSize;
    g.bytesPerBuffer = g.samplesPerBuffer * 2;
    g.deviceChannels = deviceChannelsForMode(s.channelMode);
    g.deviceBufferBytes = g.framesPerBuffer * 2 * g.deviceChannels;
    // One mix sample for every 2 device bytes: 8000 stereo frames are 32000 bytes and 16000
    // samples.
    g.mixBufferSamples = g.deviceBufferBytes / 2;
    // The caller's structure is written only here, after the last possible failure.
    geometry = g;
    return true;
}

BufferGeometry filePassGeometry(int32_t frameSize, int64_t framesPerPass, int32_t outputChannels)
{
    BufferGeometry g;
    g.blockSize = 1;
    g.buffersPerBlock = 1;
    g.physicalBlockCount = 1;
    g.framesPerBuffer = framesPerPass;
    g.framesPerBlock = framesPerPass;
    g.samplesPerBuffer = int64_t {frameSize} * framesPerPass;
    g.bytesPerBuffer = g.samplesPerBuffer * 2;
    g.deviceChannels = outputChannels;
    g.deviceBufferBytes = framesPerPass * 2 * outputChannels;
    g.mixBufferSamples = g.deviceBufferBytes / 2;
    return g;
}
