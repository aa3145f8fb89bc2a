#!/usr/bin/env bash
# Recording beside sox: SECONDS (30 unless told otherwise) of two channels at 44100 Hz from the
# default source of a private PulseAudio server (scripts/pulse-fixture.sh), by tamrix-cli record
# (write-through on, as by default) and by sox through ALSA's pulse device, one after the other,
# RUNS times (3 unless set). Prints the processor time (user + system) of each run and of the
# start of tamrix-cli alone (a take of a tenth of a second); on a busy machine the wall times mean
# little, the processor times are the figures.
#   bench/record-vs-sox.sh [BUILD] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
seconds=${2:-30}
runs=${RUNS:-3}
cli=$build/src/cli/tamrix-cli
fixture=$here/../scripts/pulse-fixture.sh

for tool in "$cli" sox python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "record-vs-sox.sh: $tool is not available" >&2
        exit 1
    fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tamrix-record.XXXXXX")
server=$work/pulse
trap '"$fixture" stop "$server" > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
"$fixture" start "$server" > /dev/null
export XDG_CONFIG_HOME=$work/config

# Wall and processor seconds of one run, as "wall/cpu", as a client of the server.
seconds() { "$fixture" run "$server" python3 "$here/child-seconds.py" "$@"; }

"$cli" create "$work/take.ovw" --tracks 2 --rate 44100 > /dev/null
echo "$seconds s of two channels at 44100 Hz; seconds of wall / processor time"
for run in $(seq "$runs"); do
    rm -rf "$work/take.ovw" "$work/take.ovw.undo"
    "$cli" create "$work/take.ovw" --tracks 2 --rate 44100 > /dev/null
    start=$(seconds "$cli" record "$work/take.ovw" --seconds 0.1)
    rm -rf "$work/take.ovw" "$work/take.ovw.undo"
    "$cli" create "$work/take.ovw" --tracks 2 --rate 44100 > /dev/null
    tamrix=$(seconds "$cli" record "$work/take.ovw" --seconds "$seconds")
    sox=$(seconds sox -q -t alsa pulse -c 2 -r 44100 -b 16 "$work/sox.wav" trim 0 "$seconds")
    python3 - "$run" "$start" "$tamrix" "$sox" << 'PY'
import sys
run, start, tamrix, sox = sys.argv[1:]
cpu = lambda t: float(t.split("/")[1])
print(f"  run {run}: tamrix-cli {tamrix}  sox {sox}  (tamrix-cli takes {cpu(tamrix) / cpu(sox):.2f} "
      f"times sox's processor time; its start alone {cpu(start):.3f})")
PY
done
