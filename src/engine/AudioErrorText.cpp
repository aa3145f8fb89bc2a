/*
 * Builds the texts shown when a sound device call fails. A result code is looked up in one of two
 * tables, and audioErrorMessage wraps that text with the call's name and details; the other two
 * functions make plain sentences that need no code.
 */
#include "engine/AudioErrorText.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {

// The code itself is the index, so the order of the entries must not change.
constexpr std::array<std::string_view, 12> generalErrors = {
    "",
    "Unspecified Error.",
    "device ID out of range",
    "driver failed enable",
    "device already allocated",
    "device handle is invalid",
    "no device driver present",
    "memory allocation error",
    "function isn't supported",
    "error value out of range",
    "invalid flag passed",
    "invalid parameter passed",
};

// The wave table begins at this code, so its entries answer to 32 to 35. Codes 12 to 31 lie in
// neither table and get the unknown text.
constexpr MMRESULT firstWaveError = 32;
constexpr std::array<std::string_view, 4> waveErrors = {
    "unsupported wave format",
    "still something playing",
    "header not prepared",
    "last error in range",
};

// The cast prints a negative value as its two's complement bits: -1 becomes FFFFFFFF with a 32-bit
// int.
std::string upperHex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

} // namespace

std::string audioErrorText(MMRESULT rc)
{
    if (rc >= 0 && rc < static_cast<MMRESULT>(generalErrors.size())) {
        return std::string(generalErrors[static_cast<size_t>(rc)]);
    }
    if (rc >= firstWaveError && rc < firstWaveError + static_cast<MMRESULT>(waveErrors.size())) {
        return std::string(waveErrors[static_cast<size_t>(rc - firstWaveError)]);
    }
    return "Unknown MM Error!";
}

std::string deviceLostText(const std::string &activity)
{
    return "The sound device went away during " + activity
        + " (is the sound server still running?).";
}

std::string deviceGoneText(const std::string &device)
{
    return device + " is not there (is the sound server still running?).";
}

std::string audioErrorMessage(MMRESULT rc, const std::string &fcnName, int lastError,
                              const std::string &source)
{
    // The blank comes on top of the one after "rc=", so 5 reads "rc=  5" with two blanks and -1
    // reads "rc= -1" with one.
    const std::string code = (rc >= 0 ? " " : "") + std::to_string(rc);
    return "Error In " + fcnName + ", rc= " + code + ", MSG= " + audioErrorText(rc)
        + ", LastDllError= " + upperHex(lastError) + ", Source= " + source + "\r\n";
}
