/*
 * Turns a loaded recording into the text report of its header: labelled lines first, then one
 * table row per track. The small helpers each word one kind of value, and writeHeaderReport puts
 * them in order. It reads only what the engine object already holds, so both the header and the
 * tempo have to be loaded before; without the tempo the report says "not set".
 */
#include "cli/HeaderReport.h"

#include "cli/TerminalText.h"
#include "engine/OvWaveMultitrack.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iomanip>

namespace {

std::string modeName(int32_t mode)
{
    switch (mode) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    // A mode other than 1 or 2 is shown with its number, not refused, so an odd header can still
    // be inspected.
    default:
        return "unknown (" + std::to_string(mode) + ")";
    }
}

std::string onOff(int32_t setting)
{
    // Any value but 0 counts as on; the set command stores -1 for it.
    return setting != 0 ? "on" : "off";
}

std::string markText(const OvWaveMultitrack &recording, int32_t frame)
{
    if (frame == 0) {
        return "not set";
    }
    return "frame " + std::to_string(frame) + " (" + recording.ConvFramesToMinsSecsTenths(frame)
        + ")";
}

std::string lengthText(OvWaveMultitrack &recording)
{
    const double frames = recording.FileSizeInSamples();
    // The size can end inside a frame, so 1000.5 prints as 1000 frames followed by a partial
    // frame; zero or less prints as 0 frames.
    const int64_t whole = frames > 0 ? int64_t(std::floor(frames)) : 0;
    std::string text
        = std::to_string(whole) + " frames (" + recording.ConvFramesToMinsSecsTenths(whole) + ")";
    if (frames > 0 && double(whole) != frames) {
        text += ", followed by a partial frame";
    }
    return text;
}

void writeField(std::ostream &out, const char *name, const std::string &value)
{
    // The longest label, "Playback mode:", has 14 characters, so a width of 15 keeps at least one
    // space before the value.
    out << std::left << std::setw(15) << name << value << '\n';
}

void writeTrackTable(const OvWaveMultitrack &recording, std::ostream &out)
{
    out << "\nTrack  Volume  Pan  Record  Playback\n";
    for (int t = 1; t <= recording.NoOfTracks(); ++t) {
        // setw holds for one item only, but left and right stay in force, so each row has to
        // switch back to right for its numbers. The widths follow the heading line above.
        out << std::right << std::setw(5) << t << std::setw(8) << recording.TrackPlaybackVolume(t)
            << std::setw(5) << recording.TrackPlaybackPan(t) << "  " << std::left << std::setw(8)
            << onOff(recording.TrackRecordSetting(t)) << onOff(recording.TrackPlaybackSetting(t))
            << '\n';
    }
}

} // namespace

std::string formatDateSerial(double serial)
{
    if (serial == 0.0 || !std::isfinite(serial)) {
        return "unknown";
    }
    using namespace std::chrono;
    // Rounding to whole seconds comes before the split into day and time, so a time just short of
    // midnight carries into the next day. For example, 1.5 gives 129600 seconds, which is day 1
    // and 43200 seconds: 1899-12-31 12:00:00.
    auto seconds = static_cast<int64_t>(std::llround(serial * 86400.0));
    auto days = seconds / 86400;
    seconds %= 86400;
    // Division truncates toward zero, so a serial below 0 leaves a negative remainder; borrowing a
    // day brings it into 0 to 86399. With -0.25, -21600 becomes 64800 on day -1: 1899-12-29
    // 18:00:00.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    const year_month_day date {sys_days {year {1899} / December / 30} + std::chrono::days {days}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(seconds / 3600),
                  int(seconds / 60 % 60), int(seconds % 60));
    return text;
}

void writeHeaderReport(OvWaveMultitrack &recording, std::ostream &out)
{
    const WaveFileHeader &header = recording.headerImage();
    writeField(out, "File:", terminalSafe(recording.RecordingFileName()));
    writeField(
        out, "Title:", recording.Title().empty() ? "(Untitled)" : terminalSafe(recording.Title()));
    writeField(out, "Author:", terminalSafe(recording.Author()));
    writeField(out, "Created:", formatDateSerial(recording.DateCreated()));
    writeField(out, "Tracks:", std::to_string(recording.NoOfTracks()));
    writeField(out, "Sample rate:", std::to_string(recording.SampleRate()) + " Hz");
    writeField(out, "Length:", lengthText(recording));
    writeField(out, "Protection:", recording.ProtectTab() ? "On (Read Only)" : "Off (Recordable)");
    writeField(out, "Playback mode:", modeName(recording.PlaybackMode()));
    writeField(out, "Record mode:", modeName(recording.RecordMode()));
    const std::optional<Tempo> &tempo = recording.RecordingTempo();
    writeField(out, "Tempo:",
               tempo ? tempoText(tempo->hundredths) + " beats a minute, "
                       + std::to_string(tempo->beatsPerBar) + " beats a bar"
                     : "not set");
    writeField(out, "Start mark:", markText(recording, header.StartFrame));
    writeField(out, "End mark:", markText(recording, header.EndFrame));
    writeTrackTable(recording, out);
}
