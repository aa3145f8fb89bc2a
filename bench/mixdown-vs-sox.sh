#!/usr/bin/env bash
# Mixdown beside sox and cat. A recording of eight tracks of noise at 44100 Hz (10 minutes unless
# told otherwise) is mixed to stereo by Tamrix (bench_mixdown --mix, every track at the creation
# gains) and by sox doing the same remix of the same samples (raw in, raw out); cat reads the
# input and copies a file the size of the output, about the least any mixdown must do. All files
# stay in the page cache; each figure is the best of RUNS runs (3 unless set).
#   bench/mixdown-vs-sox.sh [BUILD] [MINUTES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
minutes=${2:-10}
runs=${RUNS:-3}
program=$build/bench/bench_mixdown

for tool in "$program" sox python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "mixdown-vs-sox.sh: $tool is not available" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tamrix-mixdown.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$program" --make "$work/take.ovw" $((minutes * 60))
tail -c +3001 "$work/take.ovw" > "$work/take.raw"

# Each side of each track at the creation gains: 1599 of 32768.
gain=$(python3 -c 'print(f"{1599 / 32768:.10f}")')
side=$(for t in 1 2 3 4 5 6 7 8; do printf '%sv%s,' "$t" "$gain"; done)
side=${side%,}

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

tamrix_mix() { "$program" --mix "$work/take.ovw" "$work/tamrix.pcm"; }
sox_mix() {
    sox -V1 -D -t raw -r 44100 -e signed-integer -b 16 -c 8 "$work/take.raw" \
        -t raw -e signed-integer -b 16 -c 2 "$work/sox.pcm" remix "$side" "$side"
}
cat_copy() {
    cat "$work/take.ovw" > /dev/null
    cat "$work/out-sized.pcm" > "$work/cat.pcm"
}

cat "$work/take.ovw" "$work/take.raw" > /dev/null # into the page cache
tamrix_mix > /dev/null
cp "$work/tamrix.pcm" "$work/out-sized.pcm"

tamrix=$(best tamrix_mix)
sox=$(best sox_mix)
copy=$(best cat_copy)

python3 - "$work/tamrix.pcm" "$work/sox.pcm" "$tamrix" "$sox" "$copy" "$minutes" << 'PY'
import array, sys
ours, theirs, tamrix, sox, copy, minutes = sys.argv[1:]
tamrix, sox, copy = float(tamrix), float(sox), float(copy)
a, b = array.array("h"), array.array("h")
with open(ours, "rb") as f:
    a.fromfile(f, 1 << 20)
with open(theirs, "rb") as f:
    b.fromfile(f, 1 << 20)
largest = max(abs(x - y) for x, y in zip(a, b))
print(f"{minutes}-minute recording, 8 tracks at 44100 Hz, mixed to stereo")
print(f"  tamrix mixdown   {tamrix:8.3f} s")
print(f"  sox remix        {sox:8.3f} s   ({sox / tamrix:.1f} times the mixdown's time)")
print(f"  cat in, out      {copy:8.3f} s   (the mixdown takes {tamrix / copy:.2f} times this)")
print(f"  largest difference from sox over the first {len(a)} samples: {largest}")
PY
