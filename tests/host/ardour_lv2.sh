#!/usr/bin/env bash
# The LV2 bundle in Ardour, through its headless Lua session tool on the dummy engine: the values
# Ardour reads of every parameter fresh, after a factory preset, after a reload and with lanes in
# Touch, Latch and Write left untouched (ardour_lv2_values.lua).
# Usage: ardour_lv2.sh PATH/TO/Morvane.lv2 PRESETS_DIR   (exit 77: Ardour is not installed)
set -uo pipefail

name=ardour_lv2
presets=$(realpath "$2")
set -- "$1"
source "$(dirname "$(realpath "$0")")/ardour_env.sh"

python3 "$here/factory_preset.py" "$presets" "Tape Echo" >"$work/out/preset.txt" || fail "no factory preset Tape Echo"
run_lua ardour_lv2_values.lua 120
cat "$work/out/values.txt"
if [[ -s $work/out/problems.txt ]]; then
    cat "$work/out/problems.txt" >&2
    fail "$(wc -l <"$work/out/problems.txt") value(s) wrong in Ardour"
fi
echo "$name: ok: Ardour reads the defaults, the preset's values, the saved values, and untouched lanes keep them"
