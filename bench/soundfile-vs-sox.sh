#!/usr/bin/env bash
# Sound files beside sox. Ten minutes (unless told otherwise) of stereo 16-bit sound at 44100 Hz,
# tones under quiet noise, written from raw PCM to WAV and to FLAC by Tamrix (bench_soundfile
# --write) and by sox; and a 48000 Hz WAV of the same sound read at 44100 Hz into raw PCM by
# both, sox at its very-high rate quality with its default dither, as ours. Then the same through
# tamrix-cli: an 8-track 44100 Hz recording of that length mixed down to a stereo WAV and to FLAC
# (sox remixes the same samples, odd tracks left and even right), and the stereo WAV imported into
# the two tracks of a recording of that length (sox converts it to raw PCM). All files stay in the page cache;
# each figure is the best of RUNS runs (3 unless set).
#   bench/soundfile-vs-sox.sh [BUILD] [MINUTES]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
minutes=${2:-10}
runs=${RUNS:-3}
program=$build/bench/bench_soundfile
cli=$build/src/cli/tamrix-cli

for tool in "$program" "$cli" sox python3; do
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
sox -V1 "${raw[@]}" "$work/take.raw" "$work/take.wav"

# The recording: the stereo take on tracks 1 and 2, and again (quieter) on 3 to 8.
export XDG_CONFIG_HOME=$work/config
raw8=(-t raw -r 44100 -e signed-integer -b 16 -c 8)
sox -V1 -M "${raw[@]}" "$work/take.raw" "${raw[@]}" -v 0.5 "$work/take.raw" \
    "${raw[@]}" -v 0.3 "$work/take.raw" "${raw[@]}" -v 0.2 "$work/take.raw" "${raw8[@]}" "$work/take8.raw"
"$cli" create "$work/song.ovw" --tracks 8 --rate 44100 > /dev/null
dd if="$work/take8.raw" of="$work/song.ovw" bs=1M oflag=seek_bytes seek=3000 conv=notrunc status=none
# The import goes over a recording of that length, as sox's output goes over its own.
"$cli" create "$work/import.ovw" --tracks 2 --rate 44100 > /dev/null
"$cli" import "$work/import.ovw" "$work/take.wav" --track 1 > /dev/null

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
tamrix_mixwav() { "$cli" mixdown "$work/song.ovw" "$work/mix.wav"; }
sox_mixwav() { sox -V1 "${raw8[@]}" "$work/take8.raw" "$work/soxmix.wav" remix 1,3,5,7 2,4,6,8; }
tamrix_mixflac() { "$cli" mixdown "$work/song.ovw" "$work/mix.flac"; }
sox_mixflac() { sox -V1 "${raw8[@]}" "$work/take8.raw" "$work/soxmix.flac" remix 1,3,5,7 2,4,6,8; }
tamrix_import() { "$cli" import "$work/import.ovw" "$work/take.wav" --track 1; }
sox_import() { sox -V1 "$work/take.wav" -t raw "$work/soximport.raw"; }

cat "$work/take.raw" "$work/take48.wav" "$work/take.wav" "$work/song.ovw" > /dev/null # into the page cache
results=()
for job in wav flac read mixwav mixflac import; do
    results+=("$(best "tamrix_$job")" "$(best "sox_$job")")
done

python3 - "$minutes" "$work" "${results[@]}" << 'PY'
import os, sys
minutes, work, *times = sys.argv[1:]
t = [float(x) for x in times]
rows = [("raw to WAV", 0), ("raw to FLAC", 2), ("48000 Hz WAV read at 44100 Hz", 4),
        ("8-track mixdown to stereo WAV", 6), ("8-track mixdown to stereo FLAC", 8),
        ("stereo WAV imported into 2 tracks", 10)]
print(f"{minutes} min of stereo 16-bit sound")
for name, i in rows:
    print(f"  {name:34} tamrix {t[i]:7.3f} s   sox {t[i + 1]:7.3f} s   "
          f"(sox takes {t[i + 1] / t[i]:.2f} times as long)")
sizes = {n: os.path.getsize(os.path.join(work, n)) for n in ("tamrix.flac", "sox.flac")}
print(f"  FLAC sizes: tamrix {sizes['tamrix.flac']} bytes, sox {sizes['sox.flac']} bytes")
frames = {n: os.path.getsize(os.path.join(work, n)) // 4 for n in ("tamrix.pcm", "sox.pcm")}
print(f"  frames read at 44100 Hz: tamrix {frames['tamrix.pcm']}, sox {frames['sox.pcm']}")
PY
