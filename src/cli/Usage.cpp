#include "cli/Usage.h"

const char usageText[] = R"(usage: tamrix-cli [--verbose] COMMAND [ARGUMENTS]

  devices                        list the input and output devices
  check                          test input, output and both at once (full duplex)
  calibrate [--rate HZ]          measure the delay from the output back to the input through a
                                 loopback (cable or monitor) and keep it for overdubs on these
                                 devices; HZ defaults to the rate of new recordings
  info FILE                      show a recording's header
  create FILE --tracks N --rate HZ [--title TEXT] [--author TEXT]
                                 make a new, empty recording (HZ: 11025, 22050, 32000, 44100)
  set FILE [--track N [--volume 0-256] [--pan -32..32] [--play on|off] [--record on|off]]...
           [--playback-mode mono|stereo] [--record-mode mono|stereo] [--protect on|off]
           [--title TEXT]            change a recording's settings
  play FILE [--start SEC] [--stop SEC]
  record FILE [--start SEC] --seconds SEC
  overdub FILE [--start SEC] [--stop SEC]
  mixdown FILE OUT [--start SEC] [--stop SEC]
                                 mix the playback tracks into OUT, raw 16-bit PCM

Tracks, volumes, pans and modes come from the recording; buffering and devices from the
program's settings. Ctrl-C (or SIGTERM, SIGHUP) stops a run. Words after -- are file names,
even when they start with '-'. --verbose lets the sound libraries write their own messages.
Exit codes: 0 success, 1 usage, 2 the file or the run failed.
)";
