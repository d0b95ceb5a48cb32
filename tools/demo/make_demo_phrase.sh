#!/usr/bin/env bash
# Makes resources/audio/demo_phrase.wav: five seconds of dry mono audio that shows an echo off well.
# A few plucked notes with room between them (so each repeat is heard on its own), a short
# percussive hit (so the repeats' timing and the drive are obvious), a two-note chord to finish,
# then silence for the tail. 44.1 kHz, 16-bit, mono.
#
# Needs: sox. -R fixes sox's random numbers (the noise in the hit) and -D turns dithering off,
# so every run writes the same bytes.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="$root/resources/audio/demo_phrase.wav"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sx() { sox -R -D -V1 "$@"; }
fmt=(-r 44100 -b 16 -c 1)

# note NAME PITCH LENGTH_S RELEASE_S: a plucked string, softened, that dies away by its end
note()
{
    sx -n "${fmt[@]}" "$work/$1.wav" synth "$3" pluck "$2" lowpass 4500 fade q 0.003 "$3" "$4"
}
note e4 E4 0.45 0.3
note g4 G4 0.45 0.3
note a4 A4 0.9 0.6
note d4 D4 1.2 0.8
note a4long A4 1.2 0.8

# The hit: a click of band-passed noise over a short falling thump.
sx -n "${fmt[@]}" "$work/click.wav" synth 0.15 whitenoise bandpass 3000 0.8q fade l 0.001 0.15 0.149
sx -n "${fmt[@]}" "$work/thump.wav" synth 0.16 sine 150-55 fade q 0.002 0.16 0.15
sx -m -v 1.0 "$work/click.wav" -v 0.55 "$work/thump.wav" "${fmt[@]}" "$work/hit.wav"

# place FILE START_S: the file delayed to its start time
place() { sx "$work/$1.wav" "${fmt[@]}" "$work/at_$1.wav" pad "$2"; }
place e4 0.05
place g4 0.55
place a4 1.05
place hit 2.15
place d4 2.85
place a4long 2.85

# Five seconds of silence under the mix sets the file's length.
sx -n "${fmt[@]}" "$work/silence.wav" trim 0 5

mkdir -p "$(dirname "$out")"
sx -m "$work/silence.wav" -v 1 "$work/at_e4.wav" -v 1 "$work/at_g4.wav" -v 1 "$work/at_a4.wav" -v 1 "$work/at_hit.wav" \
    -v 0.8 "$work/at_d4.wav" -v 0.6 "$work/at_a4long.wav" "${fmt[@]}" "$work/mix.wav"
sx "$work/mix.wav" "${fmt[@]}" "$work/phrase.wav" gain -n -3
mv "$work/phrase.wav" "$out"
