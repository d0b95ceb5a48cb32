#!/usr/bin/env bash
# Ardour reopening a project with the VST3 bundle: it chooses the program the settings came from,
# then restores the saved state. Edits made after choosing the preset must survive, in the plug-in
# and in what Ardour shows and would write back from its automation lanes.
# Usage: ardour_restore.sh PATH/TO/Morvane.vst3   (exit 77: Ardour is not installed)
set -uo pipefail

name=ardour_restore
source "$(dirname "$(realpath "$0")")/ardour_env.sh"

run_lua ardour_restore.lua 90
cat "$work/out/values.txt"
