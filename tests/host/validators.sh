#!/usr/bin/env bash
# Runs one of the public plug-in validators on the built bundle: Tracktion's pluginval at strictness
# 10 with its window tests (on a private virtual display), Steinberg's VST3 validator in its
# extensive mode, or lv2lint, which must report no FAIL. They are ready-built tools kept outside the
# project (MORVANE_VALIDATORS, by default ../shared/tools/validators beside the checkout); without
# that folder the test says so and is skipped.
# Usage: validators.sh pluginval|vst3-validator PATH/TO/Morvane.vst3
#        validators.sh lv2lint PATH/TO/Morvane.lv2 URI
set -uo pipefail

tool=$1
bundle=$2
here=$(dirname "$(realpath "$0")")
validators=${MORVANE_VALIDATORS:-$here/../../../shared/tools/validators}

if [[ ! -x $validators/$tool ]]; then
    echo "validators: skipped, no $tool in $validators"
    exit 77
fi
validators=$(realpath "$validators")
bundle=$(realpath -e "$bundle") || { echo "validators: no bundle at $2" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The plug-in's own files (user presets, settings) go to a throw-away home.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"

case $tool in
pluginval)
    # Exit status 0 only when every test passed. Its window tests need a display.
    "$here/with_display.sh" "$validators/pluginval" --strictness-level 10 \
        --vst3validator "$validators/vst3-validator" --output-dir "$work" --validate "$bundle" \
        >"$work/pluginval.log" 2>&1
    status=$?
    if [[ $status -ne 0 ]]; then
        grep -E '!!!|FAILED|\*\*\*' "$work/pluginval.log" | head -n 40
        tail -n 20 "$work/pluginval.log"
        echo "validators: pluginval failed (status $status)" >&2
        exit 1
    fi
    grep -E 'ALL TESTS PASSED|SUCCESS' "$work/pluginval.log" | tail -n 2
    ;;
vst3-validator)
    "$validators/vst3-validator" -e "$bundle" >"$work/vst3.log" 2>&1
    status=$?
    result=$(grep -E 'Result: [0-9]+ tests passed, [0-9]+ tests failed' "$work/vst3.log" | tail -n 1)
    if [[ $status -ne 0 || -z $result || ! $result =~ ", 0 tests failed" ]]; then
        grep -iE 'failed|error' "$work/vst3.log" | head -n 40
        echo "validators: the VST3 validator failed (status $status): ${result:-no result line}" >&2
        exit 1
    fi
    echo "$result"
    ;;
lv2lint)
    uri=$3
    # lv2_generate_ttl is the framework's entry for writing its own description: not a host's.
    LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2 "$validators/lv2lint" -Mpack -q -s lv2_generate_ttl "$uri" \
        >"$work/lv2lint.log" 2>&1
    status=$?
    cat "$work/lv2lint.log"
    if grep -q '\[FAIL\]' "$work/lv2lint.log"; then
        echo "validators: lv2lint reports failures" >&2
        exit 1
    fi
    if [[ $status -ne 0 ]] && ! grep -q '\[WARN\]\|\[NOTE\]' "$work/lv2lint.log"; then
        echo "validators: lv2lint stopped with status $status" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 pluginval|vst3-validator|lv2lint BUNDLE [URI]" >&2
    exit 2
    ;;
esac
