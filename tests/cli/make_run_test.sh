#!/usr/bin/env bash
# `make run`'s logic (scripts/run.sh) with a stand-in for the window program that writes down the
# TAMRIX_AUDIO and arguments it was started with. The device probe is the real tamrix-cli, made
# to see no devices or the virtual card's through the stand-in's STANDIN_AUDIO.
#
# usage: make_run_test.sh RUN_SCRIPT TAMRIX_CLI
set -uo pipefail

run_script=$1
real_cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config

cat >"$work/program" <<'STANDIN'
#!/usr/bin/env bash
echo "TAMRIX_AUDIO=${TAMRIX_AUDIO-(unset)} args=$*" >"$STANDIN_RECORD"
STANDIN
cat >"$work/cli" <<STANDIN
#!/usr/bin/env bash
[ "\$STANDIN_AUDIO" = broken ] && exit 3
TAMRIX_AUDIO=\$STANDIN_AUDIO exec "$real_cli" "\$@"
STANDIN
chmod +x "$work/program" "$work/cli"
export STANDIN_RECORD=$work/record

notice="No sound devices found: starting on the built-in virtual sound card (TAMRIX_AUDIO=virtual); what it plays comes back to its input."
failures=0

# case: name | what the probe sees (none, virtual, broken) | TAMRIX_AUDIO (- for unset) |
#       what the program gets | whether the notice is printed
cases=(
    "no devices|none|-|virtual|yes"
    "no devices, empty variable|none||virtual|yes"
    "devices|virtual|-|(unset)|no"
    "TAMRIX_AUDIO=none keeps the refusal|none|none|none|no"
    "TAMRIX_AUDIO=virtual chosen already|none|virtual|virtual|no"
    "a probe that fails|broken|-|(unset)|no"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name probe audio expected notice_wanted <<<"$entry"
    rm -f "$STANDIN_RECORD"
    if [ "$audio" = - ]; then
        output=$(env -u TAMRIX_AUDIO STANDIN_AUDIO="$probe" "$run_script" "$work/program" "$work/cli" one two)
    else
        output=$(env TAMRIX_AUDIO="$audio" STANDIN_AUDIO="$probe" "$run_script" "$work/program" "$work/cli" one two)
    fi
    got=$(cat "$STANDIN_RECORD" 2>/dev/null || echo "(not started)")
    want_notice=""
    [ "$notice_wanted" = yes ] && want_notice=$notice
    if [ "$got" != "TAMRIX_AUDIO=$expected args=one two" ] || [ "$output" != "$want_notice" ]; then
        echo "FAILED: $name: program got '$got', printed '$output'"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
done

# Without the window program (built without Qt) the companion's help is shown.
help=$(STANDIN_AUDIO=none "$run_script" "$work/no-such-program" "$work/cli")
if [[ "$help" != usage:\ tamrix-cli* ]]; then
    echo "FAILED: no window program: printed '$help'"
    failures=$((failures + 1))
else
    echo "ok: no window program"
fi
exit $((failures > 0))
