#!/usr/bin/env bash
# Builds the recording-header fuzzer with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it on a copy of the seed corpus.
#
#   scripts/fuzz.sh [seconds=600] [work folder=build-fuzz] [extra libFuzzer options...]
#
# New inputs go to the work folder's corpus; a crashing input is saved there as crash-* (add it
# to tests/fuzz/corpus once mended, so the suite's replay keeps it fixed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
work=${2:-$root/build-fuzz}
shift $(( $# > 2 ? 2 : $# ))
mkdir -p "$work"

# The engine is compiled from source here so that all of it carries the instrumentation.
sources=("$root"/src/engine/*.cpp)
if compgen -G "$root/src/samplelib/*.cpp" > /dev/null; then
    sources+=("$root"/src/samplelib/*.cpp)
fi
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src/engine" -I"$root/src" -I"$root/src/wave" -I"$root/src/samplelib" \
    "$root/tests/fuzz/header_fuzz.cpp" "${sources[@]}" -o "$work/header_fuzz"

rm -rf "$work/corpus"
cp -r "$root/tests/fuzz/corpus" "$work/corpus"
cd "$work"
exec ./header_fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$work/" "$@" corpus
