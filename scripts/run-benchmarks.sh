#!/usr/bin/env bash
# Runs every benchmark the build produced (bench/*), one after another.
set -euo pipefail
build=${1:-build}
found=0
for b in "$build"/bench/bench_*; do
    [ -x "$b" ] || continue
    found=1
    echo "== $(basename "$b")"
    "$b"
done
for s in bench/*.sh; do
    [ -x "$s" ] || continue
    found=1
    echo "== $(basename "$s")"
    "$s" "$build"
done
[ $found -eq 1 ] || echo "no benchmarks built"
