/*
 * Answers what the program can do with each sound file type from one table. The extension lookup,
 * the libsndfile format codes and the support query read the same rows, while ratesOnly() keeps
 * its own answer for Opus. The support query puts each row to the libsndfile in use, so its result
 * can differ between machines.
 */
#include "soundfile/SoundFileType.h"

#include "soundfile/SndfileHandle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace {

struct TypeRow
{
    SoundFileType type;
    const char *extension;
    const char *name;
    int major;
    int subtype;
    int rateHz; // one the type certainly takes, for asking libsndfile whether it writes it
};

// Ogg Vorbis and Opus share the Ogg container and differ in subtype, so the major code by itself
// does not identify a type.
constexpr std::array<TypeRow, 5> Types {{
    {SoundFileType::Wav, "wav", "WAV", SF_FORMAT_WAV, SF_FORMAT_PCM_16, 44100},
    {SoundFileType::Flac, "flac", "FLAC", SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 44100},
    {SoundFileType::OggVorbis, "ogg", "Ogg Vorbis", SF_FORMAT_OGG, SF_FORMAT_VORBIS, 44100},
    {SoundFileType::Opus, "opus", "Opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, 48000},
    {SoundFileType::Mp3, "mp3", "MP3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, 44100},
}};

// The search result is used unchecked, so each SoundFileType needs its row in Types.
const TypeRow &row(SoundFileType type)
{
    return *std::find_if(Types.begin(), Types.end(),
                         [type](const TypeRow &r) { return r.type == type; });
}

// "Take.WAV" gives "wav"; a name such as ".wav" counts as having no extension.
std::string lowerExtension(const std::string &path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension.empty() ? extension : extension.substr(1);
}

// Whether libsndfile lists `format` among the codes that `countCommand`/`getCommand` enumerate.
bool listed(int countCommand, int getCommand, int format)
{
    int count = 0;
    sf_command(nullptr, countCommand, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info {};
        // The format field goes in as an index and comes back as the code found there.
        info.format = i;
        if (sf_command(nullptr, getCommand, &info, sizeof info) == 0 && info.format == format)
            return true;
    }
    return false;
}

bool writes(const TypeRow &r)
{
    // Mono and stereo must both pass for the type to count as written.
    for (int channels = 1; channels <= 2; ++channels) {
        SF_INFO info {};
        info.samplerate = r.rateHz;
        info.channels = channels;
        info.format = r.major | r.subtype;
        if (!sf_format_check(&info))
            return false;
    }
    return true;
}

} // namespace

std::optional<SoundFileType> soundFileTypeFor(const std::string &path)
{
    const std::string extension = lowerExtension(path);
    for (const TypeRow &r : Types) {
        if (extension == r.extension)
            return r.type;
    }
    return std::nullopt;
}

int sndfileFormat(SoundFileType type, bool wav24Bit)
{
    const TypeRow &r = row(type);
    if (type == SoundFileType::Wav && wav24Bit)
        return r.major | SF_FORMAT_PCM_24;
    return r.major | r.subtype;
}

std::vector<int> ratesOnly(SoundFileType type)
{
    // Keep these ascending: the writer takes the first rate that is high enough.
    if (type == SoundFileType::Opus)
        return {8000, 12000, 16000, 24000, 48000};
    return {};
}

std::vector<SoundFileTypeSupport> soundFileTypeSupport()
{
    std::vector<SoundFileTypeSupport> support;
    for (const TypeRow &r : Types) {
        // libsndfile lists containers and sample encodings separately, so both halves are looked
        // up.
        const bool reads = listed(SFC_GET_FORMAT_MAJOR_COUNT, SFC_GET_FORMAT_MAJOR, r.major)
            && listed(SFC_GET_FORMAT_SUBTYPE_COUNT, SFC_GET_FORMAT_SUBTYPE, r.subtype);
        support.push_back({r.type, r.extension, r.name, reads, writes(r)});
    }
    return support;
}
