#pragma once

#include "soundfile/SoundFileType.h"

#include <string>
#include <vector>

class OvWaveMultitrack;

// The name of a track's own file: the recording's name without its extension, the track, and
// the type's extension ("song.ovw", track 3, WAV: "song-track3.wav").
std::string stemFileName(const std::string &recordingPath, int track, SoundFileType type);

// Exports each track set to play (or, with `onlyTrack`, that track alone, whatever its setting)
// to a mono sound file of `type` in `folder`, named by stemFileName, over the same span a
// mixdown takes: from the start position to the stop position when PositioningOn, else the
// whole recording. Each file is tagged with the recording's title and author.
//
// The files are written beside their names and put in place together at the end, so a failed
// export (a full disk, a folder that cannot be written) leaves no partial file and any older
// file of those names as it was. False, with a message through the host naming the file and the
// reason, when it failed; Interrupted tells whether Stop (Playing going false) ended it, which
// keeps the files that far. The names written go into `written`.
//
// The recording is read once, on the calling thread; the tracks' files are encoded side by side
// on `workers` threads (0: one a processor, never more than there are files), each file getting
// the same bytes whatever their number.
bool ExportTracks(OvWaveMultitrack &engine, const std::string &folder, SoundFileType type,
                  int onlyTrack, std::vector<std::string> &written, int workers = 0);
