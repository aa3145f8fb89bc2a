#!/usr/bin/env bash
# The private sound server's start script on a machine that is slow to start it:
#   - the child that becomes the server may take its time before it even looks like one;
#   - a first start that fails is tried once more, and the failed one's log is shown;
#   - two starts at once, for two folders, both come up.
# Shims placed first on PATH slow down or fail the real programs; each case runs in a folder of
# its own under DIR.
#
#   pulse_fixture_test.sh SCRIPT DIR
set -euo pipefail

script=$1
top=$2
rm -rf "$top"
mkdir -p "$top"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

real_cat=$(command -v cat)
real_pulseaudio=$(command -v pulseaudio)

# A cat that is slow only in the script's child that becomes the server (its parent's id is the
# one the script recorded): that child reads its client environment through cat before it execs
# the server, and for that long it still shows the script's own command line.
make_slow_cat() {
    mkdir -p "$1"
    cat >"$1/cat" <<EOF
#!/bin/sh
sleep 0.2
for pidfile in $top/*/pid; do
    if [ -r "\$pidfile" ] && [ "\$PPID" = "\$($real_cat "\$pidfile")" ]; then
        sleep 1.5
    fi
done
exec $real_cat "\$@"
EOF
    chmod +x "$1/cat"
}

# A pulseaudio that refuses its first start (leaving a line in the log) and starts normally after.
make_refusing_pulseaudio() {
    mkdir -p "$1"
    cat >"$1/pulseaudio" <<EOF
#!/bin/sh
if [ ! -e "$1/refused" ]; then
    : >"$1/refused"
    echo "refused on purpose by the test" >&2
    exit 1
fi
exec $real_pulseaudio "\$@"
EOF
    chmod +x "$1/pulseaudio"
}

server_pid_of() {
    "$real_cat" "$1/pid"
}

# Starts DIR's server with PATH prefixed by SHIMS; keeps the script's output in DIR.out.
start_with() {
    local shims=$1 dir=$2
    PATH="$shims:$PATH" "$script" start "$dir" >"$dir.out" 2>&1
}

check_stops() {
    local dir=$1 pid
    pid=$(server_pid_of "$dir")
    "$script" stop "$dir"
    local state
    state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || true)
    if [ -n "$state" ] && [ "$state" != Z ]; then # a zombie waits for its reaper, not for us
        fail "$dir: server $pid still runs after stop"
    fi
}

# A child slow to become the server is waited for, not killed as one that died.
slow=$top/slow
mkdir -p "$slow"
make_slow_cat "$top/slow-shims"
if start_with "$top/slow-shims" "$slow"; then
    "$script" run "$slow" pactl info >/dev/null || fail "slow start: the server does not answer"
    check_stops "$slow"
else
    fail "slow start: did not come up"
    "$real_cat" "$slow.out" >&2
fi

# A failed first start is retried, and its log is shown.
retry=$top/retry
mkdir -p "$retry"
make_refusing_pulseaudio "$top/retry-shims"
if start_with "$top/retry-shims" "$retry"; then
    grep -q "refused on purpose by the test" "$retry.out" \
        || fail "retry: the failed start's log was not shown"
    check_stops "$retry"
else
    fail "retry: the second try did not come up"
    "$real_cat" "$retry.out" >&2
fi

# Two folders started at the same moment, both slow: both come up, one after the other.
make_slow_cat "$top/pair-shims"
mkdir -p "$top/one" "$top/two"
start_with "$top/pair-shims" "$top/one" &
first=$!
start_with "$top/pair-shims" "$top/two" &
second=$!
for job in "$first:one" "$second:two"; do
    if wait "${job%%:*}"; then
        check_stops "$top/${job#*:}"
    else
        fail "simultaneous start of ${job#*:}: did not come up"
        "$real_cat" "$top/${job#*:}.out" >&2
        "$script" stop "$top/${job#*:}" || true
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed" >&2
    exit 1
fi
echo "all cases passed"
