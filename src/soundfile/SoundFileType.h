#pragma once

#include <optional>
#include <string>
#include <vector>

// The sound file types Tamrix writes, chosen by the output name's extension.
enum class SoundFileType { Wav, Flac, OggVorbis, Opus, Mp3 };

// The type a name's extension asks for (case does not matter); nothing for any other name, whose
// caller writes raw PCM as it always has.
std::optional<SoundFileType> soundFileTypeFor(const std::string &path);

// libsndfile's format code for the type; 24-bit samples only change a WAV file.
int sndfileFormat(SoundFileType type, bool wav24Bit = false);

// Rates a type can hold; empty when any rate will do.
std::vector<int> ratesOnly(SoundFileType type);

struct SoundFileTypeSupport
{
    SoundFileType type;
    const char *extension; // without the dot
    const char *name;
    bool reads;
    bool writes;
};

// What the libsndfile this program runs with can read and write, asked at run time.
std::vector<SoundFileTypeSupport> soundFileTypeSupport();
