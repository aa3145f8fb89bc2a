#!/usr/bin/env bash
# Starts the window program for `make run`. On a machine without sound devices (a container, a
# build server, a laptop whose sound server is not running) the program would only say so and
# end; unless TAMRIX_AUDIO chooses the backend, it then starts on the built-in virtual sound card
# instead and says so in one line.
#
# usage: scripts/run.sh PROGRAM CLI [ARGUMENTS...]
#   PROGRAM  the window program (build/src/shell/tamrix); when it was not built, CLI --help runs
#   CLI      tamrix-cli, whose `devices` tells whether there are sound devices
set -euo pipefail

program=$1
cli=$2
shift 2

if [ ! -x "$program" ]; then
    exec "$cli" --help
fi

# True when `tamrix-cli devices` ran and names no device ("* 0  name ..."; the default entry -1
# is no device of its own). A probe that fails says nothing, and the program starts as it is.
no_devices() {
    local list
    list=$("$cli" devices 2>/dev/null) || return 1
    ! grep -qE '^[* ] [0-9]+  ' <<<"$list"
}

if [ -z "${TAMRIX_AUDIO:-}" ] && no_devices; then
    echo "No sound devices found: starting on the built-in virtual sound card" \
        "(TAMRIX_AUDIO=virtual); what it plays comes back to its input."
    export TAMRIX_AUDIO=virtual
fi
exec "$program" "$@"
