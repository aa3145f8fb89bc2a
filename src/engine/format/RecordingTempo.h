#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The tempo of a recording: beats a minute in hundredths (2000 to 30000: 20.00 to 300.00) and
// beats a bar (1 to 16). The recording's header has no room for it and other programs must go on
// reading the file, so it is kept in a small text file beside the recording (tempoFileName).
struct Tempo
{
    static constexpr int32_t MinHundredths = 2000;
    static constexpr int32_t MaxHundredths = 30000;
    static constexpr int32_t MinBeats = 1;
    static constexpr int32_t MaxBeats = 16;

    int32_t hundredths = 12000;
    int32_t beatsPerBar = 4;

    bool valid() const
    {
        return hundredths >= MinHundredths && hundredths <= MaxHundredths && beatsPerBar >= MinBeats
            && beatsPerBar <= MaxBeats;
    }
    double beatsPerMinute() const { return hundredths / 100.0; }
    bool operator==(const Tempo &) const = default;
};

// "120.00" for 12000: the tempo as the file and the user see it.
std::string tempoText(int32_t hundredths);
// "120", "120.5" or "120.25" (at most two decimals, a point, no sign) to hundredths; nothing
// for any other text or a value outside 20 to 300.
std::optional<int32_t> parseTempo(const std::string &text);

// The file beside the recording that holds its tempo.
std::string tempoFileName(const std::string &recording);

// What a recording's tempo file holds: nothing when there is no file; a problem (one line that
// names the file) when it cannot be read or is damaged, in which case it is left as it is.
struct TempoRead
{
    std::optional<Tempo> tempo;
    std::optional<std::string> problem;
};
TempoRead readTempo(const std::string &recording);

// Replaces the tempo file as one step (a new file made durable, then renamed over the old), so a
// crash leaves the old tempo or the new, never half of one. With no tempo the file is removed.
// False, with the reason in `error`, when that fails; the old file is then as it was.
bool writeTempo(const std::string &recording, const std::optional<Tempo> &tempo,
                std::string &error);
