#!/usr/bin/env bash
# The LV2 bundle in jalv's console, on a private dummy JACK server, as a user of jalv meets it:
#   - `controls` on a fresh instance shows every parameter at its default (lv2_defaults.txt);
#   - `preset URI` with a factory preset from jalv's `presets` list shows the preset's values
#     (its source file in presets/), and keeps the mix the user had set;
#   - `set Delay 250` moves the echo of a click sent through jalv's JACK ports (click_echo): at the
#     default 1/4 note of 120 BPM it comes 500 ms after the dry click; Delay 250 with Sync on is the
#     dotted eighth, 375 ms; with Sync off it is 250 ms.
# Usage: jalv_controls.sh BUNDLE_PARENT_DIR URI CLICK_ECHO PRESETS_DIR
set -uo pipefail

name=jalv_controls
source "$(dirname "$(realpath "$0")")/lv2_host_common.sh"
[[ $# -eq 4 ]] || fail "usage: $0 BUNDLE_PARENT_DIR URI CLICK_ECHO PRESETS_DIR"
lv2_path=$(realpath "$1") uri=$2 click=$(realpath "$3") presets=$(realpath "$4")
need jalv jalv
need jackd jackd2
need jack_lsp jackd2

start_jack
start_jalv jalv "$lv2_path" "$uri"
failures=0
check() { "$@" && return 0; failures=$((failures + 1)); return 1; }

jalv_controls >"$work/fresh.txt"
defaults_table >"$work/defaults.txt"
check compare_values "fresh instance" "$work/fresh.txt" "$work/defaults.txt" &&
    echo "fresh instance: jalv shows the thirty defaults"

# A mix the preset must leave alone, set before it.
jalv_say set Mix 55
preset_name="Tape Echo"
mark=$(($(wc -l <"$jalv_log") + 1))
jalv_say presets
jalv_say help
wait_for 10 "jalv's preset list" eval "jalv_since $mark | grep -q 'SYMBOL = VALUE'"
preset_uri=$(jalv_since "$mark" | awk -v label="($preset_name)" '{ l = $0; sub(/^[^ ]+ /, "", l) } l == label { print $1; exit }')
if [[ -z $preset_uri ]]; then
    jalv_since "$mark" >&2
    fail "jalv lists no preset labelled \"$preset_name\""
fi
jalv_say preset "$preset_uri"
jalv_controls >"$work/preset.txt"
{ python3 "$here/factory_preset.py" "$presets" "$preset_name"; echo "Mix 55"; } >"$work/expected.txt"
check compare_values "after preset $preset_name" "$work/preset.txt" "$work/expected.txt" &&
    echo "after \"preset $preset_uri\": jalv shows the preset's values and the user's mix"

# Back to the defaults for the echo: a new instance would do, but the same one shows that a value
# set after a preset applies too.
while read -r symbol value; do jalv_say set "$symbol" "$value"; done <"$work/defaults.txt"
jalv_controls >"$work/reset.txt"
check compare_values "after setting the defaults" "$work/reset.txt" "$work/defaults.txt"

# Settings, then the expected echo in ms after the dry click.
echo_cases=(
    "-|500"
    "Delay 250|375"
    "Sync 0|250"
)
for case in "${echo_cases[@]}"; do
    setting=${case%|*} expected=${case#*|}
    [[ $setting != - ]] && jalv_say set $setting
    jalv_controls >/dev/null # the console has taken the setting once it answers
    # The delay glides to a new time as a tape machine's would: measured until two clicks in a row
    # agree, a few times at most.
    previous=""
    for _ in $(seq 6); do
        measured=$("$click" "$client:audio_in_1" "$client:audio_in_2" "$client:audio_out_1" "$client:audio_out_2" 2>&1) ||
            fail "the click did not pass through jalv: $measured"
        now=$(awk 'NR == 1 { print $9 }' <<<"$measured")
        [[ -n $previous ]] && awk -v a="$previous" -v b="$now" 'BEGIN { exit !(a - b < 0.5 && b - a < 0.5) }' && break
        previous=$now
    done
    echo "after '${setting/-/nothing}': $measured" | tr '\n' ' '
    echo
    # The wow stage moves the echo by a little even when off: 3 ms.
    check awk -v want="$expected" -v what="${setting/-/nothing set}" '
        { e = $9; l = $13 }
        e < want - 3 || e > want + 3 { printf "after %s: the echo comes %s ms after the click on %s %s, expected %s ms\n", what, e, $1, $2, want; bad = 1 }
        l < 0.01 { printf "after %s: no echo on %s %s (peak %s)\n", what, $1, $2, l; bad = 1 }
        END { exit bad || NR != 2 }' <<<"$measured" >&2
done

kill -0 "$jalv_pid" 2>/dev/null || fail "jalv quit: $(tail -n 3 "$jalv_log")"
if ((failures)); then
    echo "$name: $failures check(s) failed" >&2
    exit 1
fi
echo "$name: ok"
