#!/usr/bin/env bash
# A private PulseAudio server for the sound tests and the audio benchmarks: a null sink as the
# default sink and its monitor as the default source, so whatever is played can be recorded back.
# Everything it needs or leaves behind (sockets, cookie, state, logs, the ALSA and client
# configuration) stays in DIR; the user's own sound server, home folder and /etc are not touched.
#
#   pulse-fixture.sh start DIR          start a server for DIR (a previous one of DIR is stopped)
#   pulse-fixture.sh stop DIR           stop the server of DIR by the process id it recorded
#   pulse-fixture.sh run DIR CMD [ARG]  run CMD as a client of the server of DIR
#   pulse-fixture.sh env DIR            print the client environment as shell exports
#
# Works as root too: the server runs as a per-user daemon in its own runtime folder, which is
# the one mode PulseAudio accepts for root besides --system.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|env DIR, or $0 run DIR COMMAND [ARGUMENT...]" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2

script=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
socket=$dir/native
pidfile=$dir/pid
start_lock=${TMPDIR:-/tmp}/tamrix-pulse-fixture.lock
alsa_top=${ALSA_CONFIG_DIR:-/usr/share/alsa}/alsa.conf

# The client side of the server: libpulse (directly or through ALSA's pulse plugin) must find
# this server only, must not autospawn another one when it is gone, and must keep its cookie
# and runtime links inside DIR; a PipeWire server of the user is out of reach, so the program
# takes PortAudio and this server.
client_environment() {
    cat <<EOF
PULSE_SERVER=unix:$socket
PULSE_CLIENTCONFIG=$dir/client.conf
PULSE_RUNTIME_PATH=$dir/runtime
XDG_RUNTIME_DIR=$dir/runtime
PIPEWIRE_RUNTIME_DIR=$dir/no-pipewire-server
HOME=$dir/home
XDG_CONFIG_HOME=$dir/home/.config
ALSA_CONFIG_PATH=$alsa_top:$dir/asound.conf
JACK_NO_START_SERVER=1
TAMRIX_PULSE_DIR=$dir
TAMRIX_PULSE_SCRIPT=$script
EOF
}

write_configuration() {
    mkdir -p "$dir/runtime" "$dir/home/.config"
    chmod 700 "$dir/runtime"
    # An idle null sink sleeps in two-second blocks and only notices a new stream when it wakes,
    # so every stream would start late by up to two seconds. The loopback into a second null
    # sink keeps it awake with a short block, as a sound card's clock would.
    cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=tamrix_null rate=44100 channels=2
load-module module-null-sink sink_name=tamrix_drain rate=44100 channels=2
load-module module-loopback source=tamrix_null.monitor sink=tamrix_drain latency_msec=60 source_dont_move=true sink_dont_move=true
set-default-sink tamrix_null
set-default-source tamrix_null.monitor
EOF
    printf 'autospawn = no\n' >"$dir/client.conf"
    # ALSA's "default" device goes to the server even where no system hook redirects it. The
    # long-named device lets the tests see how device names longer than a capability record's
    # 31 characters are cut.
    cat >"$dir/asound.conf" <<EOF
pcm.!default { type pulse }
ctl.!default { type pulse }
pcm.tamrix_null_sink_under_a_long_device_name {
    type pulse
    hint { show on description "The null sink under a name longer than 31 characters" }
}
EOF
    print_exports >"$dir/env"
}

print_exports() {
    local line
    client_environment | while IFS= read -r line; do printf 'export %q\n' "$line"; done
}

with_client_environment() {
    local vars
    mapfile -t vars < <(client_environment)
    env "${vars[@]}" "$@"
}

# True when PID is a server this script started for DIR, so a recycled process id is never hit.
is_our_server() {
    local pid=$1
    [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "-F $dir/server.pa "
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
            echo "pulse-fixture: server $pid ignored SIGTERM, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$pidfile"
}

server_answers() {
    with_client_environment pactl info >/dev/null 2>&1
}

# The null sink's present latency drops from its idle block to the loopback's once it has woken.
sink_awake() {
    local usec
    usec=$(with_client_environment pactl list sinks 2>/dev/null \
        | awk '/Name: tamrix_null$/ { found = 1 } found && /Latency:/ { print $2; exit }')
    [ -n "$usec" ] && [ "$usec" -lt 100000 ]
}

# True while PID runs and has not ended; a process that ended but was not reaped yet is a zombie
# that kill -0 still finds.
process_alive() {
    local state
    kill -0 "$1" 2>/dev/null || return 1
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# One try: starts the server as a child of this script and waits until it answers. The child's
# liveness is judged by its process id alone: until the exec chain (env, setsid, pulseaudio) has
# reached the server, /proc shows this script's own command line, and a busy machine can take
# a while to get there.
try_start() {
    stop_server
    write_configuration
    rm -f "$socket" "$dir/server.log"

    # setsid keeps the server out of the caller's process group, and the redirections keep it
    # from holding the caller's pipes open, so CTest does not wait on it after this script ends.
    # The exec chain (env, setsid, pulseaudio) keeps one process, so $! is the server's own id.
    # The start lock is closed in the child, or the server would hold it for its whole life.
    (
        exec {lock_fd}>&-
        mapfile -t vars < <(client_environment)
        exec env "${vars[@]}" setsid pulseaudio -n -F "$dir/server.pa" --daemonize=no \
            --exit-idle-time=-1 --disallow-exit --use-pid-file=no --system=no \
            --high-priority=no --realtime=no --log-target=stderr
    ) </dev/null >"$dir/server.log" 2>&1 &
    local pid=$!
    echo "$pid" >"$pidfile"

    for _ in $(seq 150); do
        if server_answers && sink_awake; then
            echo "pulse-fixture: server $pid answers on $socket"
            return 0
        fi
        process_alive "$pid" || break
        sleep 0.1
    done
    # Our own child, so its id cannot have been reused while it is still unreaped.
    if process_alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
    rm -f "$pidfile"
    return 1
}

start_server() {
    for tool in pulseaudio pactl flock; do
        if ! command -v "$tool" >/dev/null; then
            echo "pulse-fixture: $tool is not installed (run scripts/install-deps.sh)" >&2
            exit 1
        fi
    done
    # sun_path holds 108 bytes; a deeper build folder needs a shorter DIR.
    if [ ${#socket} -ge 100 ]; then
        echo "pulse-fixture: socket path too long for a unix socket: $socket" >&2
        exit 1
    fi
    # Servers of every build tree and every test run start one at a time: two starting at the
    # same moment on a loaded machine can keep each other from answering in time.
    exec {lock_fd}>>"$start_lock"
    flock "$lock_fd"
    local attempt
    for attempt in 1 2; do
        if try_start; then
            return 0
        fi
        echo "pulse-fixture: the server did not come up (attempt $attempt of 2); its log:" >&2
        cat "$dir/server.log" >&2 || true
    done
    exit 1
}

case $action in
start) start_server ;;
stop) stop_server ;;
env) print_exports ;;
run)
    [ $# -ge 1 ] || usage
    vars=()
    mapfile -t vars < <(client_environment)
    exec env "${vars[@]}" "$@"
    ;;
*) usage ;;
esac
