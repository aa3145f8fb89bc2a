#!/usr/bin/env bash
# Builds the fuzzing harnesses with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs one of them on its seed corpus (tests/fuzz/corpus/<name>).
#
#   scripts/fuzz.sh [harness=header] [seconds=600] [work folder=build-fuzz] [libFuzzer options...]
#
# New inputs go to <work folder>/<harness>/corpus; a crashing input is saved there as crash-*
# (add it to the seed corpus once mended, so the suite's replay keeps it fixed). The test suite
# runs each harness for a short while; this is the long run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
harness=${1:-header}
seconds=${2:-600}
work=${3:-$root/build-fuzz}
shift $(( $# > 3 ? 3 : $# ))

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$work/build" -DTAMRIX_FUZZERS=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" > /dev/null
cmake --build "$work/build" -j "$(nproc)" --target "${harness}_fuzz"
exec "$work/build/tests/fuzz/run-$harness.sh" "$seconds" "$work/$harness" "$@"
