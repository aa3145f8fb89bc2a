#!/usr/bin/env bash
# Sound files beside sox. Ten minutes (unless told otherwise) of stereo 16-bit sound at 44100 Hz,
# tones under quiet noise, written from raw PCM to WAV and to FLAC by Tamrix (bench_soundfile
# --write) and by sox; and a 48000 Hz WAV of the same sound read at 44100 Hz into raw PCM by
# both, sox at its very-high rate quality with its default dither, as ours. Then the same through
# tamrix-cli: an 8-track 44100 Hz recording of that length mixed down to a stereo WAV and to FLAC
# (sox remixes the same samples, odd tracks left and even right), and the stereo WAV imported into
# the two tracks of a recording of that length (sox converts it to raw PCM), and the same from a
# FLAC file, and both again into a new recording; and a 48000 Hz FLAC imported at 44100 Hz (sox
# converts it at its very-high rate quality). Then the eight tracks
# exported to eight FLAC files at once (eight sox processes side by side), and the import once more
# with the undo journal kept and with it off (UndoBudget=0). All files stay in the page cache;
# each figure is the best of RUNS runs (3 unless set), in seconds of wall time and, after a slash,
# of processor time (user + system, all threads and children): on a busy machine the second is
# the one to trust.
#   bench/soundfile-vs-sox.sh [BUILD] [MINUTES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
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
sox -V1 "${raw[@]}" "$work/take.raw" "$work/take.flac"
sox -V1 "$work/take48.wav" "$work/take48.flac"

# The recording: the stereo take on tracks 1 and 2, and again (quieter) on 3 to 8.
export XDG_CONFIG_HOME=$work/config
raw8=(-t raw -r 44100 -e signed-integer -b 16 -c 8)
sox -V1 -M "${raw[@]}" "$work/take.raw" "${raw[@]}" -v 0.5 "$work/take.raw" \
    "${raw[@]}" -v 0.3 "$work/take.raw" "${raw[@]}" -v 0.2 "$work/take.raw" "${raw8[@]}" "$work/take8.raw"
"$cli" create "$work/song.ovw" --tracks 8 --rate 44100 > /dev/null
dd if="$work/take8.raw" of="$work/song.ovw" bs=1M oflag=seek_bytes seek=3000 conv=notrunc status=none
play=()
for t in 1 2 3 4 5 6 7 8; do
    play+=(--track "$t" --play on)
    sox -V1 "${raw8[@]}" "$work/take8.raw" -t raw "$work/track$t.raw" remix "$t"
done
"$cli" set "$work/song.ovw" "${play[@]}" > /dev/null
mkdir -p "$work/stems" "$work/config-off/Tamrix"
printf '[Options]\nUndoBudget=0\n' > "$work/config-off/Tamrix/Tamrix.conf"
# The import goes over a recording of that length, as sox's output goes over its own.
"$cli" create "$work/import.ovw" --tracks 2 --rate 44100 > /dev/null
"$cli" import "$work/import.ovw" "$work/take.wav" --track 1 > /dev/null

# Wall and processor seconds of one run, as "wall/cpu".
seconds() { python3 "$here/child-seconds.py" "$@"; }
best() {
    local best=
    for _ in $(seq "$runs"); do
        local t
        t=$(seconds bash -c "$(declare -f "$1" fresh); $(declare -p program cli work raw raw8 2> /dev/null); $1")
        if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if ${t%/*} < ${best%/*} else 1)"; then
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
# Over sound with the undo journal off (its cost is the last row); a new recording keeps only its
# header in the journal.
tamrix_import() { XDG_CONFIG_HOME=$work/config-off "$cli" import "$work/import.ovw" "$work/take.wav" --track 1; }
sox_import() { sox -V1 "$work/take.wav" -t raw "$work/soximport.raw"; }
tamrix_importflac() { XDG_CONFIG_HOME=$work/config-off "$cli" import "$work/import.ovw" "$work/take.flac" --track 1; }
sox_importflac() { sox -V1 "$work/take.flac" -t raw "$work/soximport.raw"; }
fresh() {
    rm -rf "$work/new.ovw" "$work/new.ovw.undo"
    "$cli" create "$work/new.ovw" --tracks 2 --rate 44100 > /dev/null
    "$cli" import "$work/new.ovw" "$1" --track 1
}
tamrix_newwav() { fresh "$work/take.wav"; }
sox_newwav() { sox -V1 "$work/take.wav" -t raw "$work/soximport.raw"; }
tamrix_newflac() { fresh "$work/take.flac"; }
sox_newflac() { sox -V1 "$work/take.flac" -t raw "$work/soximport.raw"; }
tamrix_import48() { XDG_CONFIG_HOME=$work/config-off "$cli" import "$work/import.ovw" "$work/take48.flac" --track 1; }
sox_import48() { sox -V1 "$work/take48.flac" -t raw "$work/soximport.raw" rate -v 44100; }
tamrix_stems() { "$cli" export "$work/song.ovw" "$work/stems" --format flac; }
sox_stems() {
    for t in 1 2 3 4 5 6 7 8; do
        sox -V1 -t raw -r 44100 -e signed-integer -b 16 -c 1 "$work/track$t.raw" "$work/soxstem$t.flac" &
    done
    wait
}
tamrix_journal() { "$cli" import "$work/import.ovw" "$work/take.wav" --track 1; }
tamrix_nojournal() { XDG_CONFIG_HOME=$work/config-off "$cli" import "$work/import.ovw" "$work/take.wav" --track 1; }

cat "$work/take.raw" "$work/take48.wav" "$work/take.wav" "$work/take.flac" "$work/take48.flac" \
    "$work/song.ovw" > /dev/null # into the page cache
results=()
for job in wav flac read mixwav mixflac import importflac newwav newflac import48 stems; do
    results+=("$(best "tamrix_$job")" "$(best "sox_$job")")
done
results+=("$(best tamrix_journal)" "$(best tamrix_nojournal)")

python3 - "$minutes" "$work" "$(nproc)" "${results[@]}" << 'PY'
import os, sys
minutes, work, cores, *times = sys.argv[1:]
wall = [float(x.split("/")[0]) for x in times]
cpu = [float(x.split("/")[1]) for x in times]
rows = [("raw to WAV", 0), ("raw to FLAC", 2), ("48000 Hz WAV read at 44100 Hz", 4),
        ("8-track mixdown to stereo WAV", 6), ("8-track mixdown to stereo FLAC", 8),
        ("stereo WAV imported into 2 tracks", 10), ("stereo FLAC imported into 2 tracks", 12),
        ("stereo WAV into a new recording", 14), ("stereo FLAC into a new recording", 16),
        ("48000 Hz FLAC imported at 44100 Hz", 18), ("8 tracks exported to 8 FLAC files", 20)]
print(f"{minutes} min of stereo 16-bit sound, {cores} cores; seconds of wall / processor time")
for name, i in rows:
    print(f"  {name:34} tamrix {wall[i]:7.3f} / {cpu[i]:6.3f}   sox {wall[i + 1]:7.3f} / "
          f"{cpu[i + 1]:6.3f}   (sox takes {wall[i + 1] / wall[i]:.2f} times as long)")
j = 22
print(f"  {'import with the undo journal':34} {wall[j]:7.3f} / {cpu[j]:6.3f}   without "
      f"{wall[j + 1]:7.3f} / {cpu[j + 1]:6.3f}   (the journal costs {wall[j] / wall[j + 1]:.2f} "
      f"times the wall time, {cpu[j] / cpu[j + 1]:.2f} times the processor time)")
sizes = {n: os.path.getsize(os.path.join(work, n)) for n in ("tamrix.flac", "sox.flac")}
print(f"  FLAC sizes: tamrix {sizes['tamrix.flac']} bytes, sox {sizes['sox.flac']} bytes")
frames = {n: os.path.getsize(os.path.join(work, n)) // 4 for n in ("tamrix.pcm", "sox.pcm")}
print(f"  frames read at 44100 Hz: tamrix {frames['tamrix.pcm']}, sox {frames['sox.pcm']}")
PY
