#!/usr/bin/env bash
# The private PipeWire server's start script when the session manager is slow to come up: it
# waits for it, the null sink and its monitor become the defaults, and nothing but the script's
# own lines reaches standard error (pipewire-pulse refuses to set a default before the session
# manager is there, and pactl says so). A shim placed first on PATH slows WirePlumber down.
#
#   pipewire_fixture_test.sh SCRIPT DIR
set -euo pipefail

script=$1
top=$2
rm -rf "$top"
mkdir -p "$top/shims"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

real_wireplumber=$(command -v wireplumber)
printf '#!/bin/sh\nsleep 1.5\nexec %s "$@"\n' "$real_wireplumber" >"$top/shims/wireplumber"
chmod +x "$top/shims/wireplumber"

dir=$top/slow-session
if PATH="$top/shims:$PATH" "$script" start "$dir" >"$top/out" 2>"$top/err"; then
    info=$("$script" run "$dir" pactl info)
    grep -qx 'Default Sink: tamrix_null' <<<"$info" || fail "the null sink is not the default sink"
    grep -qx 'Default Source: tamrix_null.monitor' <<<"$info" \
        || fail "the null sink's monitor is not the default source"
    if grep -v '^pipewire-fixture: ' "$top/err" >&2; then
        fail "lines of other programs on standard error (above)"
    fi
else
    fail "did not come up"
    cat "$top/out" "$top/err" >&2
fi
"$script" stop "$dir"

[ "$failures" -eq 0 ] || exit 1
echo "pipewire fixture: all cases passed"
