#!/usr/bin/env bash
# A private JACK server for the jack tests: jackd's dummy driver at 44100 Hz, whose two capture
# ports are silent, and two loopback ports, whose capture side gives back what was played into
# them (a device named "loopback" to the program). It runs under a server name of its own, so
# that the tests of two build trees, or a user's own JACK server, never meet. Its process id, log
# and environment stay in DIR.
#
#   jack-fixture.sh start DIR          start the server of DIR (a previous one of DIR is stopped)
#   jack-fixture.sh stop DIR           stop the server of DIR by the process id it recorded
#   jack-fixture.sh run DIR CMD [ARG]  run CMD as a client of the server of DIR
#   jack-fixture.sh env DIR            print the client environment as shell exports
#
# TAMRIX_JACK_RATE and TAMRIX_JACK_PERIOD change the server's rate and period (frames).
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|env DIR, or $0 run DIR COMMAND [ARGUMENT...]" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2

pidfile=$dir/pid
rate=${TAMRIX_JACK_RATE:-44100}
# Periods of 23 ms and a client timeout of 5 s: without realtime scheduling, on a machine busy
# with builds, shorter ones make the server give up on its clients while they are still there.
period=${TAMRIX_JACK_PERIOD:-1024}
# One name per folder: the server's sockets and shared memory are found by this name alone.
server=tamrix-$(printf '%s' "$dir" | cksum | cut -d' ' -f1)

# Clients find this server only and never start one of their own; the user's sound server is
# out of the way, so the JACK devices are the ones the tests see.
client_environment() {
    cat <<EOF2
JACK_DEFAULT_SERVER=$server
JACK_NO_START_SERVER=1
JACK_NO_AUDIO_RESERVATION=1
PULSE_SERVER=unix:$dir/no-pulse-server
PIPEWIRE_RUNTIME_DIR=$dir/no-pipewire-server
HOME=$dir/home
XDG_CONFIG_HOME=$dir/home/.config
TAMRIX_JACK_DIR=$dir
EOF2
}

with_client_environment() {
    local vars
    mapfile -t vars < <(client_environment)
    env "${vars[@]}" "$@"
}

# True when PID is the server this script started for DIR, so a recycled id is never hit.
is_our_server() {
    [ -r "/proc/$1/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/$1/cmdline" | grep -qF -- "--name $server "
}

stop_server() {
    [ -f "$pidfile" ] || return 0
    local pid
    pid=$(cat "$pidfile")
    if is_our_server "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            is_our_server "$pid" || break
            sleep 0.1
        done
        if is_our_server "$pid"; then
            echo "jack-fixture: server $pid ignored SIGTERM, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$pidfile"
}

start_server() {
    for tool in jackd jack_wait; do
        if ! command -v "$tool" >/dev/null; then
            echo "jack-fixture: $tool is not installed (run scripts/install-deps.sh)" >&2
            exit 1
        fi
    done
    stop_server
    mkdir -p "$dir/home/.config"
    # setsid and the redirections keep the server out of CTest's process group and pipes.
    (
        mapfile -t vars < <(client_environment)
        exec env "${vars[@]}" setsid jackd --name "$server" --no-realtime --timeout 5000 \
            -L 2 -d dummy -r "$rate" \
            -p "$period" -C 2 -P 2
    ) </dev/null >"$dir/server.log" 2>&1 &
    local pid=$!
    echo "$pid" >"$pidfile"
    # jack_wait sleeps between its tries; 20 seconds covers a loaded machine.
    if with_client_environment jack_wait --wait --timeout 20 >/dev/null 2>&1; then
        echo "jack-fixture: server $server ($pid) runs at $rate Hz"
        return 0
    fi
    echo "jack-fixture: the server did not come up; its log:" >&2
    cat "$dir/server.log" >&2 || true
    stop_server
    exit 1
}

case $action in
start) start_server ;;
stop) stop_server ;;
env) client_environment | while IFS= read -r line; do printf 'export %q\n' "$line"; done ;;
run)
    [ $# -ge 1 ] || usage
    mapfile -t vars < <(client_environment)
    exec env "${vars[@]}" "$@"
    ;;
*) usage ;;
esac
