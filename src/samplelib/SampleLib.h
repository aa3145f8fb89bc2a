#pragma once

#include <cstdint>

// Copy, mix and peak operations between device buffers and track data.
//
// Track data is a run of frames of frameSize 16-bit samples each, track 1 first in every frame.
// Tracks are numbered from 1. Per-track arrays (gains, enables, peaks) have one entry per track,
// track 1 first. Counts are in 16-bit values of the device buffer unless said otherwise.
//
// Every operation checks its counts, frame size and track numbers and returns false, touching
// nothing, when they would reach outside a frame or make no sense; it cannot check the length of
// the buffers behind the pointers, which must hold what the counts say.
//
// Mixing: each output sample is the sum over the tracks taking part of sample × gain, divided by
// 32768 (the gains' full scale) rounding toward minus infinity, then saturated to -32768..32767.
// A track takes part when its enable is non-zero.
//
// Peak level: the largest absolute sample value of a track over the frames, with -32768 counted
// as 32767 so that it fits the meters' full scale. Tracks that do not take part get 0.
namespace samplelib {

// n input samples become track `track` of n consecutive frames; the other samples stay.
bool CopyFromMonoToOvWaveTrack(const int16_t *input, int16_t *trackData, int32_t n, int32_t track,
                               int32_t frameSize);

// One channel of n / 2 stereo frames (left then right in each) becomes track `track`.
// channel 0 takes the left channel, 1 the right.
bool CopyFromStereoToOvWaveTrack(const int16_t *input, int16_t *trackData, int32_t n, int32_t track,
                                 int32_t frameSize, int32_t channel);

// Left channel of n / 2 stereo frames to firstTrack, right channel to secondTrack.
bool CopyFromStereoToOvWaveTracks(const int16_t *input, int16_t *trackData, int32_t n,
                                  int32_t firstTrack, int32_t secondTrack, int32_t frameSize);

// Mixes n / 2 frames into n / 2 stereo frames of mix (left then right), each side with its own
// gains. With an odd n the last value of mix is left as it was.
bool MergeOvWaveTracksIntoStereo2(int16_t *mix, const int16_t *trackData, int32_t n,
                                  int32_t frameSize, const int16_t *leftGains,
                                  const int16_t *rightGains, const int32_t *enables,
                                  int32_t noOfTracks);

// The faster way to meter while playing: the same mix as MergeOvWaveTracksIntoStereo2, with the
// peak levels taken in the same pass over the samples instead of a second pass by PeakSamples.
// The levels are exact, not estimated.
bool MergeOvWaveTracksIntoStereoPeak(int16_t *mix, const int16_t *trackData, int32_t n,
                                     int32_t frameSize, const int16_t *leftGains,
                                     const int16_t *rightGains, const int32_t *enables,
                                     int32_t noOfTracks, int32_t *peaks);

// Mixes n frames into n mono samples.
bool MergeOvWaveTracksIntoMono(int16_t *mix, const int16_t *trackData, int32_t n, int32_t frameSize,
                               const int16_t *monoGains, const int32_t *enables,
                               int32_t noOfTracks);

// Peak level of each track over `frames` frames. bitsPerSample is the width of the samples in the
// track data; 16 is the only width there is, anything else is refused.
bool PeakSamples(int32_t *peaks, const int16_t *trackData, int32_t frames, int32_t frameSize,
                 const int32_t *enables, int32_t noOfTracks, int32_t bitsPerSample);

// Copies n 32-bit units; the two areas may overlap.
bool CopyLongs(const void *source, void *destination, int32_t n);

// The lowest and highest sample of each of noOfTracks tracks over `frames` frames, into
// lowest[0 .. noOfTracks - 1] and highest[...]. With no frames they get 32767 and -32768.
bool TrackRanges(int16_t *lowest, int16_t *highest, const int16_t *trackData, int32_t frames,
                 int32_t frameSize, int32_t noOfTracks);

// The samples of the tracks set in `tracks` (bit t - 1 for track t) of `frames` frames of
// frameSize samples, track by track within each frame, packed one after the other; and back.
// The buffers hold bytes of samples at any alignment (the undo journal's pieces); the samples of
// the tracks not set stay as they are. Refused (false) for a mask that names a track past the
// frame, or none.
bool GatherTrackSamples(const void *trackData, void *samples, int32_t frames, int32_t frameSize,
                        uint32_t tracks);
bool ScatterTrackSamples(const void *samples, void *trackData, int32_t frames, int32_t frameSize,
                         uint32_t tracks);

} // namespace samplelib
