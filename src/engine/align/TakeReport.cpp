/*
 * Puts a take's repeated, left-out and unheard input into one phrase, each frame count turned into
 * milliseconds at the take's rate.
 */
#include "engine/align/TakeReport.h"

#include <cstdio>

namespace {

std::string milliseconds(uint64_t frames, uint32_t rate)
{
    char text[32];
    // 288 frames at 48000 a second give "6.0 ms".
    std::snprintf(text, sizeof text, "%.1f ms", 1000.0 * static_cast<double>(frames) / rate);
    return text;
}

} // namespace

std::string inputSeamsText(const TakeReport &report)
{
    // Without a rate no count can become a time, so the text stays empty then too.
    if (report.rate == 0 || report.inputRepeated + report.inputSkipped + report.inputLost == 0) {
        return {};
    }
    std::string text;
    if (report.inputRepeated > 0) {
        text = milliseconds(report.inputRepeated, report.rate) + " of input went in twice";
    }
    if (report.inputSkipped > 0) {
        text += (text.empty() ? "" : " and ") + milliseconds(report.inputSkipped, report.rate)
            + " of input were left out";
    }
    if (report.inputLost > 0) {
        text += (text.empty() ? "" : "; ") + milliseconds(report.inputLost, report.rate)
            + " of what was played the input never heard";
    }
    return text;
}
