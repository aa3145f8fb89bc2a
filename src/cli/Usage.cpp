/*
 * Builds the help text from two fixed pieces with the engine's list of sample rates between them,
 * so the rates shown follow the engine while the rest is written by hand. A command, option or
 * range changed elsewhere has to be changed here too, since nothing ties this text to the command
 * table or the parsers.
 */
#include "cli/Usage.h"

#include "engine/format/SampleRates.h"

namespace {

// The text stops inside an open parenthesis: the rates come next and tail closes it. Spaces and
// line breaks are printed as they stand, so descriptions line up only while they are padded to the
// same column. A closing parenthesis directly followed by a double quote would end the literal
// early.
const char head[] = R"(usage: tamrix-cli [--verbose] COMMAND [ARGUMENTS]

  devices                        list the input and output devices
  check                          test input, output and both at once (full duplex)
  calibrate [--rate HZ]          measure the delay from the output back to the input through a
                                 loopback (cable or monitor) and keep it for overdubs on these
                                 devices; HZ defaults to the rate of new recordings
  info FILE                      show a recording's header
  create FILE --tracks N --rate HZ [--title TEXT] [--author TEXT]
                                 make a new, empty recording (HZ: )";

// The first character is the parenthesis that closes the list of rates, so it must stay in front.
// A synopsis too long for the left column has its description start on a line below. The last line
// break belongs to the text, as main prints it without adding one.
const char tail[] = R"()
  set FILE [--track N [--volume 0-256] [--pan -32..32] [--play on|off] [--record on|off]]...
           [--playback-mode mono|stereo] [--record-mode mono|stereo] [--protect on|off]
           [--title TEXT] [--tempo BPM|off] [--beats 1-16]
                                 change a recording's settings; the tempo (20-300 beats a
                                 minute, to 0.01) and beats a bar are kept beside the recording
  play FILE [--start SEC] [--stop SEC] [--click on|off]
  record FILE [--start SEC] --seconds SEC [--monitor on|off] [--click on|off]
  overdub FILE [--start SEC] [--stop SEC] [--monitor on|off] [--click on|off]
                                 --monitor on plays every record track's input through the
                                 output as it records, off none; without it each track's
                                 monitor is as the window last set it for FILE
                                 --click: the metronome at the recording's tempo (120, 4 beats
                                 a bar when it has none) in what is heard, never in the take;
                                 a take with it counts in and, with --start, plays the pre-roll
                                 of the program's settings first
  mixdown FILE OUT [--start SEC] [--stop SEC] [--bits 16|24]
                                 mix the playback tracks into OUT: a .wav, .flac, .ogg, .opus or
                                 .mp3 name gets that type (--bits 24: a 24-bit WAV), any other
                                 name raw 16-bit PCM
  export FILE DIR [--format wav|flac|ogg|opus|mp3] [--start SEC] [--stop SEC] [--track N]
                                 each playback track (or track N) into a mono file of its own in
                                 DIR, named after the recording and the track
  import FILE SOUND --track N [--at SEC] [--mono on|off]
                                 a sound file into track N (a stereo one into N and N+1, or mixed
                                 into N with --mono on), from SEC on; lengthens the recording as
                                 needed
  bounce FILE --tracks N[,N]... --to T[,T] [--clear]
                                 mix tracks N, with their volumes and pans, into track T (mono)
                                 or the two tracks T (stereo, left into the first) over the whole
                                 recording; --clear silences the tracks mixed that are not
                                 targets; undo takes it back
  undo FILE [--keep-redo on|off] take back the newest recording, overdub, import, bounce or
                                 erase;
                                 off keeps nothing to redo it with, for a disk without room
                                 for that
  redo FILE                      do again the step undone last
  history FILE                   list the steps that can be undone and redone

Tracks, volumes, pans and modes come from the recording; buffering and devices from the
program's settings. Ctrl-C (or SIGTERM, SIGHUP) stops a run. Words after -- are file names,
even when they start with '-'. --verbose lets the sound libraries write their own messages.
Exit codes: 0 success, 1 usage, 2 the file or the run failed.
)";

} // namespace

// The first + joins an array to the string from sampleRateList and gives a string, to which tail
// can then be added; two arrays alone could not be joined this way. A list of 44100, 48000 would
// read (HZ: 44100, 48000).
std::string usageText()
{
    return head + sampleRateList() + tail;
}
