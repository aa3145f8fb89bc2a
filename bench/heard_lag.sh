#!/usr/bin/env bash
# How far the position a playback shows is from what is heard, on a private PulseAudio server
# (scripts/pulse-fixture.sh): runs bench_heard_lag as its client.
#   bench/heard_lag.sh [BUILD]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
program=$build/bench/bench_heard_lag
fixture=$here/../scripts/pulse-fixture.sh
server=$build/pulse/heard-lag

if [ ! -x "$program" ]; then
    echo "heard_lag.sh: $program is not built" >&2
    exit 1
fi
trap '"$fixture" stop "$server"' EXIT
"$fixture" start "$server"
"$fixture" run "$server" "$program"
