#!/usr/bin/env bash
# The LV2 bundle describes every factory preset it carries as an LV2 preset, named as the PRESETS
# menu names it (file name without extension and ordering prefix), so that LV2 hosts list them.
set -uo pipefail

bundle=$(realpath "$1")
uri=$2

expected=$(cd "$bundle/Contents/Resources/Presets" && for f in *.mrv; do n=${f%.mrv}; echo "${n:2}"; done | sort)
listed=$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri" \
    | sed -n '/^\tPresets:/,/^$/p' | sed '1s/^\tPresets: *//' | sed 's/^[[:space:]]*//' | sed '/^$/d' | sort)

if [[ -z "$expected" || "$listed" != "$expected" ]]; then
    echo "LV2 presets differ from the bundle's preset files" >&2
    diff <(echo "$expected") <(echo "$listed") >&2
    exit 1
fi
echo "$(wc -l <<<"$listed") LV2 presets listed"
