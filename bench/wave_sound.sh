#!/usr/bin/env bash
# The wave service's streaming figures on a real sound server: starts a private PulseAudio
# server (scripts/pulse-fixture.sh) and runs bench_wave_stream as its client, so the PortAudio
# cases play into a null sink instead of the skipping they do when run on their own.
#   bench/wave_sound.sh [BUILD]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
program=$build/bench/bench_wave_stream
fixture=$here/../scripts/pulse-fixture.sh
server=$build/pulse/bench

if [ ! -x "$program" ]; then
    echo "wave_sound.sh: $program is not built" >&2
    exit 1
fi
trap '"$fixture" stop "$server"' EXIT
"$fixture" start "$server"
"$fixture" run "$server" "$program"
