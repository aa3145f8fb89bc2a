#!/usr/bin/env bash
# Where the click lands in a take, against the beat frames of the recording's tempo: an overdub
# with the click on over a silent recording records what the output plays (the virtual card's
# loopback, or a private PulseAudio server's null-sink monitor), and the take's track then holds
# each click where the take's alignment puts what was heard with it. Prints, per backend, the
# error of every click's first frame (take frame minus beat frame) in frames.
#   bench/click_placement.sh [BUILD]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
cli=$build/src/cli/tamrix-cli
fixture=$here/../scripts/pulse-fixture.sh
server=$build/pulse/click-placement
work=$(mktemp -d)
trap '"$fixture" stop "$server" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

silence() { # FILE SECONDS: a mono 44.1 kHz WAV of silence
    python3 - "$1" "$2" <<'PY'
import struct, sys
frames = int(float(sys.argv[2]) * 44100)
data = bytes(2 * frames)
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" +
            struct.pack("<I", len(data)) + data)
PY
}

errors() { # RECORDING: the first frame of each click in track 2 against the beats of 120 a minute
    python3 - "$1" <<'PY'
import struct, sys
raw = open(sys.argv[1], "rb").read()[3000:]
track = [struct.unpack_from("<h", raw, i)[0] for i in range(2, len(raw) - 1, 4)]
beat = 44100 * 60 / 120
onsets, quiet = [], 64
for f, s in enumerate(track):
    if abs(s) > 200 and quiet >= 64:
        onsets.append(f)
    quiet = quiet + 1 if abs(s) <= 200 else 0
errs = [f - round(round(f / beat) * beat) for f in onsets]
print("clicks:", len(errs), " error (frames): min", min(errs), "max", max(errs),
      " each:", " ".join(map(str, errs)))
PY
}

take() { # LABEL [RUNNER...]: one overdub over four seconds of silence, and its errors
    local label=$1
    shift
    local file=$work/$label.ovw
    "$@" "$cli" create "$file" --tracks 2 --rate 44100 >/dev/null
    "$@" "$cli" import "$file" "$work/silence.wav" --track 1 >/dev/null
    "$@" "$cli" set "$file" --tempo 120 --beats 4 --track 2 --record on --play off \
        --track 1 --play on >/dev/null
    "$@" "$cli" overdub "$file" --click on >/dev/null
    echo -n "$label: "
    errors "$file"
}

silence "$work/silence.wav" 4
export XDG_CONFIG_HOME=$work/config
TAMRIX_AUDIO=virtual TAMRIX_VIRTUAL_INPUT=loopback take virtual env
"$fixture" start "$server" >/dev/null
take pulseaudio "$fixture" run "$server" env TAMRIX_AUDIO=portaudio
