#!/usr/bin/env bash
# Renders the demo phrase through every factory preset with two renderers (built against different
# framework versions) and fails unless each pair of renders has the same samples to the bit (the
# samples, not the files: the framework's WAV writers may lay out the header differently).
# Usage: tests/tools/compare_renders.sh RENDERER_A RENDERER_B
set -euo pipefail
cd "$(dirname "$0")/../.."

a=$1
b=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

differing=0
count=0
while IFS= read -r preset; do
    "$a" resources/audio/demo_phrase.wav "$work/a.wav" --preset "$preset" --stereo >/dev/null
    "$b" resources/audio/demo_phrase.wav "$work/b.wav" --preset "$preset" --stereo >/dev/null
    count=$((count + 1))
    sox -V1 "$work/a.wav" -t f32 "$work/a.raw"
    sox -V1 "$work/b.wav" -t f32 "$work/b.raw"
    if ! cmp -s "$work/a.raw" "$work/b.raw" || [[ ! -s "$work/a.raw" ]]; then
        echo "renders differ: $preset"
        differing=$((differing + 1))
    fi
done < <("$a" --list-presets)

if ((count == 0)); then
    echo "compare_renders: no presets listed"
    exit 1
fi
echo "compare_renders: $((count - differing)) of $count presets render identically"
((differing == 0))
