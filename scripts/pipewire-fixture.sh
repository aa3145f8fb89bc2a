#!/usr/bin/env bash
# A private PipeWire server for the pipewire tests: the daemon, WirePlumber with every hardware
# monitor off (ALSA, V4L2, libcamera, Bluetooth) and pipewire-pulse, on a D-Bus session of their
# own, with a null sink as the default sink and its monitor as the default source, so whatever
# is played can be recorded back. Sockets, configuration, state and logs stay in DIR; the user's
# own sound server, home folder and /etc are not touched.
#
#   pipewire-fixture.sh start DIR          start the servers of DIR (previous ones of DIR stop)
#   pipewire-fixture.sh stop DIR           stop the servers of DIR by the process ids recorded
#   pipewire-fixture.sh run DIR CMD [ARG]  run CMD as a client of the servers of DIR
#   pipewire-fixture.sh env DIR            print the client environment as shell exports
#
# TAMRIX_PIPEWIRE_RATE sets the graph's rate at start (44100 unless given); a test changes it
# with `pw-metadata -n settings 0 clock.force-rate RATE`.
#
# Clients reach the server three ways, as a user's programs do: natively, through
# pipewire-pulse (ALSA's "pulse"/"default" devices, PULSE_SERVER), through ALSA's "pipewire"
# device, and as JACK clients under pw-jack. ALSA's pipewire plugin comes from the folder that
# scripts/install-deps.sh unpacks it into (its Debian package would remove PulseAudio).
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|env DIR, or $0 run DIR COMMAND [ARGUMENT...]" >&2
    exit 2
}

[ $# -ge 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script=$here/$(basename "${BASH_SOURCE[0]}")
run=$dir/run
rate=${TAMRIX_PIPEWIRE_RATE:-44100}
alsa_top=${ALSA_CONFIG_DIR:-/usr/share/alsa}/alsa.conf
alsa_plugin_dir=${TAMRIX_PIPEWIRE_ALSA_DIR:-$here/../.deps/pipewire-alsa}/usr/lib/x86_64-linux-gnu/alsa-lib
start_lock=${TMPDIR:-/tmp}/tamrix-pipewire-fixture.lock
daemons=(dbus pipewire wireplumber pipewire-pulse)

client_environment() {
    cat <<EOF
XDG_RUNTIME_DIR=$run
PIPEWIRE_RUNTIME_DIR=$run
PULSE_RUNTIME_PATH=$run/pulse
PULSE_SERVER=unix:$run/pulse/native
PULSE_CLIENTCONFIG=$dir/client.conf
DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus
HOME=$dir/home
XDG_CONFIG_HOME=$dir/home/.config
XDG_STATE_HOME=$dir/home/.state
ALSA_CONFIG_PATH=$alsa_top:$dir/asound.conf
PIPEWIRE_REMOTE=pipewire-0
JACK_NO_START_SERVER=1
DISABLE_RTKIT=1
TAMRIX_PIPEWIRE_DIR=$dir
TAMRIX_PIPEWIRE_SCRIPT=$script
EOF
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

write_configuration() {
    mkdir -p "$run" "$dir/home/.config" "$dir/home/.state" "$dir/pids" "$dir/logs"
    chmod 700 "$run"
    local config=$dir/home/.config
    mkdir -p "$config/pipewire/pipewire.conf.d" "$config/wireplumber/main.lua.d" \
        "$config/wireplumber/bluetooth.lua.d"
    # The graph at the tests' rate, with 44100 and 48000 both allowed for the tests that move it.
    cat >"$config/pipewire/pipewire.conf.d/50-tamrix.conf" <<EOF
context.properties = {
    default.clock.rate = $rate
    default.clock.allowed-rates = [ 44100 48000 ]
}
EOF
    # Sorted before the files that enable the monitors, so they find them switched off.
    cat >"$config/wireplumber/main.lua.d/60-tamrix-no-hardware.lua" <<EOF
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOF
    printf 'bluez_monitor.enabled = false\n' >"$config/wireplumber/bluetooth.lua.d/60-tamrix-no-hardware.lua"
    printf 'autospawn = no\n' >"$dir/client.conf"
    cat >"$dir/asound.conf" <<EOF
pcm.!default { type pulse }
ctl.!default { type pulse }
pcm_type.pipewire { lib "$alsa_plugin_dir/libasound_module_pcm_pipewire.so" }
ctl_type.pipewire { lib "$alsa_plugin_dir/libasound_module_ctl_pipewire.so" }
pcm.pipewire {
    type pipewire
    hint { show on description "PipeWire Sound Server" }
}
ctl.pipewire { type pipewire }
EOF
    print_exports >"$dir/env"
}

# The process id recorded for daemon NAME, when that process is still the one this script
# started for DIR (its environment names DIR), so a recycled id is never hit.
our_pid() {
    local name=$1 pid
    [ -f "$dir/pids/$name" ] || return 1
    pid=$(cat "$dir/pids/$name")
    [ -r "/proc/$pid/environ" ] || return 1
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "TAMRIX_PIPEWIRE_DIR=$dir" || return 1
    local state
    state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) || return 1
    [ "$state" != Z ] || return 1
    echo "$pid"
}

stop_daemon() {
    local name=$1 pid
    if pid=$(our_pid "$name"); then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            our_pid "$name" >/dev/null || break
            sleep 0.1
        done
        if our_pid "$name" >/dev/null; then
            echo "pipewire-fixture: $name ($pid) ignored SIGTERM, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$dir/pids/$name"
}

stop_all() {
    local i
    for ((i = ${#daemons[@]} - 1; i >= 0; i--)); do
        stop_daemon "${daemons[i]}"
    done
}

# Starts daemon NAME as COMMAND in a session of its own, its output in its log, its id recorded.
# The start lock is closed in the child, or the daemon would hold it for its whole life.
spawn() {
    local name=$1
    shift
    (
        exec {lock_fd}>&-
        mapfile -t vars < <(client_environment)
        exec env "${vars[@]}" setsid "$@"
    ) </dev/null >"$dir/logs/$name.log" 2>&1 &
    echo $! >"$dir/pids/$name"
}

# Polls COMMAND (a question to a server) until it answers, sleeping between tries;
# fails when daemon NAME has ended or after about 15 s.
wait_for() {
    local name=$1
    shift
    for _ in $(seq 150); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        our_pid "$name" >/dev/null || break
        sleep 0.1
    done
    echo "pipewire-fixture: $name did not answer; its log:" >&2
    cat "$dir/logs/$name.log" >&2 || true
    return 1
}

defaults_are_ours() {
    with_client_environment pactl set-default-sink tamrix_null 2>/dev/null || return 1
    with_client_environment pactl set-default-source tamrix_null.monitor 2>/dev/null || return 1
    local info
    info=$(with_client_environment pactl info 2>/dev/null) || return 1
    grep -qx 'Default Sink: tamrix_null' <<<"$info" \
        && grep -qx 'Default Source: tamrix_null.monitor' <<<"$info"
}

try_start() {
    stop_all
    write_configuration
    rm -f "$run/bus" "$run/pipewire-0" "$run/pipewire-0.lock" "$run/pulse/native"
    # dbus-daemon forks by itself; the id it prints is that of the daemon.
    with_client_environment dbus-daemon --session --fork --nopidfile \
        --address="unix:path=$run/bus" --print-pid=1 >"$dir/pids/dbus" 2>"$dir/logs/dbus.log" {lock_fd}>&- \
        || return 1
    spawn pipewire pipewire
    wait_for pipewire with_client_environment pw-cli info 0 || return 1
    spawn wireplumber wireplumber
    spawn pipewire-pulse pipewire-pulse
    wait_for pipewire-pulse with_client_environment pactl info || return 1
    with_client_environment pactl load-module module-null-sink sink_name=tamrix_null \
        rate="$rate" channels=2 >/dev/null || return 1
    # WirePlumber keeps the defaults, in metadata of its own: until it is up, pipewire-pulse
    # refuses to set them ("Not supported"), so they are set once it takes them.
    wait_for wireplumber defaults_are_ours || return 1
    with_client_environment pw-metadata -n settings 0 clock.force-rate "$rate" >/dev/null
    echo "pipewire-fixture: servers of $dir answer on $run"
}

start_servers() {
    for tool in dbus-daemon pipewire wireplumber pipewire-pulse pw-cli pw-metadata pactl flock; do
        if ! command -v "$tool" >/dev/null; then
            echo "pipewire-fixture: $tool is not installed (run scripts/install-deps.sh)" >&2
            exit 1
        fi
    done
    if [ ${#run} -ge 90 ]; then
        echo "pipewire-fixture: folder too deep for a unix socket address: $run" >&2
        exit 1
    fi
    # Servers of every build tree start one at a time: on a loaded machine two starts at once
    # can keep each other from answering in time.
    exec {lock_fd}>>"$start_lock"
    flock "$lock_fd"
    local attempt
    for attempt in 1 2; do
        if try_start; then
            return 0
        fi
        echo "pipewire-fixture: the servers did not come up (attempt $attempt of 2)" >&2
    done
    stop_all
    exit 1
}

case $action in
start) start_servers ;;
stop) stop_all ;;
env) print_exports ;;
run)
    [ $# -ge 1 ] || usage
    vars=()
    mapfile -t vars < <(client_environment)
    exec env "${vars[@]}" "$@"
    ;;
*) usage ;;
esac
