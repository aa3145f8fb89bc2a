#!/usr/bin/env bash
# Sound files beside sox. Ten minutes (unless told otherwise) of stereo 16-bit sound at 44100 Hz,
# tones under quiet noise, written from raw PCM to WAV and to FLAC by Tamrix (bench_soundfile
# --write) and by sox; and a 48000 Hz WAV of the same sound read at 44100 Hz into raw PCM by
# both, sox at its very-high rate quality with its default dither, as ours. All files stay in the
# page cache; each figure is the best of RUNS runs (3 unless set).
#   bench/soundfile-vs-sox.sh [BUILD] [MINUTES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
minutes=${2:-10}
runs=${RUNS:-3}
program=$build/bench/bench_soundfile

for tool in "$program" sox python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "soundfile-vs-sox.sh: $tool is not available" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tamrix-soundfile.XXXXXX")
trap 'rm -rf "$work"' EXIT

raw=(-t raw -r 44100 -e signed-integer -b 16 -c 2)
"$program" --make "$work/take.raw" $((minutes * 60))
sox -V1 "${raw[@]}" "$work/take.raw" -r 48000 "$work/take48.wav" rate -v

seconds() {
    local start=$EPOCHREALTIME
    "$@" > /dev/null
    python3 -c "print(f'{$EPOCHREALTIME - $start:.3f}')"
}
best() {
    local best=
    for _ in $(seq "$runs"); do
        local t
        t=$(seconds "$@")
        if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $t < $best else 1)"; then
            best=$t
        fi
    done
    echo "$best"
}

tamrix_wav() { "$program" --write "$work/take.raw" 44100 "$work/tamrix.wav"; }
sox_wav() { sox -V1 "${raw[@]}" "$work/take.raw" "$work/sox.wav"; }
tamrix_flac() { "$program" --write "$work/take.raw" 44100 "$work/tamrix.flac"; }
sox_flac() { sox -V1 "${raw[@]}" "$work/take.raw" "$work/sox.flac"; }
tamrix_read() { "$program" --read "$work/take48.wav" 44100 "$work/tamrix.pcm"; }
sox_read() { sox -V1 "$work/take48.wav" -t raw "$work/sox.pcm" rate -v 44100; }

cat "$work/take.raw" "$work/take48.wav" > /dev/null # into the page cache
results=()
for job in wav flac read; do
    results+=("$(best "tamrix_$job")" "$(best "sox_$job")")
done

python3 - "$minutes" "$work" "${results[@]}" << 'PY'
import os, sys
minutes, work, *times = sys.argv[1:]
t = [float(x) for x in times]
rows = [("raw to WAV", 0), ("raw to FLAC", 2), ("48000 Hz WAV read at 44100 Hz", 4)]
print(f"{minutes} min of stereo 16-bit sound")
for name, i in rows:
    print(f"  {name:32} tamrix {t[i]:7.3f} s   sox {t[i + 1]:7.3f} s   "
          f"(sox takes {t[i + 1] / t[i]:.2f} times as long)")
sizes = {n: os.path.getsize(os.path.join(work, n)) for n in ("tamrix.flac", "sox.flac")}
print(f"  FLAC sizes: tamrix {sizes['tamrix.flac']} bytes, sox {sizes['sox.flac']} bytes")
frames = {n: os.path.getsize(os.path.join(work, n)) // 4 for n in ("tamrix.pcm", "sox.pcm")}
print(f"  frames read at 44100 Hz: tamrix {frames['tamrix.pcm']}, sox {frames['sox.pcm']}")
PY
