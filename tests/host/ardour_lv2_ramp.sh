#!/usr/bin/env bash
# The LV2 bundle in Ardour with automation lanes in Play: a ramp drawn on DELAY and FEEDBACK must
# be heard in the bounce (ardour_lv2_ramp.lua draws it). The take holds a click before the ramp and
# one after it: the first must come back once, 100 ms later; the second 400 ms later with the
# repeats that 80 % feedback brings, ringing on after the take ends.
# Usage: ardour_lv2_ramp.sh PATH/TO/Morvane.lv2   (exit 77: Ardour is not installed)
set -uo pipefail

name=ardour_lv2_ramp
source "$(dirname "$(realpath "$0")")/ardour_env.sh"

run_lua ardour_lv2_ramp.lua 90

PYTHONPATH=$here /usr/bin/python3 -B - "$work/out" <<'EOF_PY' || exit 1
import math, sys
from wav import read_float_wav

rate, length, *wet_paths = [l for l in open(sys.argv[1] + "/take.txt").read().split("\n") if l]
rate, length = int(rate), int(length)
_, _, wet = read_float_wav(wet_paths[0])
ms = rate / 1000

# Each click, the delay heard after it, whether the feedback's second repeat is there. The echo
# may sit 3 ms off: the wow stage moves it a little even when off.
cases = [
    ("before the ramp", 0.2, 100, False),
    ("after the ramp", 3.0, 400, True),
]
bad = False
for what, click, delay, repeats in cases:
    c = int(click * rate)
    window = range(c + int(0.5 * delay * ms), c + int(1.5 * delay * ms))
    first = max(window, key=lambda i: abs(wet[i]))
    # The repeat comes as far after the echo as the echo after the click.
    second = max(abs(wet[i]) for i in range(2 * first - c - int(3 * ms), 2 * first - c + int(3 * ms)))
    ratio = second / max(abs(wet[first]), 1e-9)
    print(f"{what}: the echo comes {(first - c) / ms:.2f} ms after the click (peak {abs(wet[first]):.3f}), "
          f"the second repeat at {ratio:.2f} of it")
    if abs((first - c) / ms - delay) > 3 or abs(wet[first]) < 0.01:
        print(f"ardour_lv2_ramp: {what}: no echo {delay} ms after the click", file=sys.stderr)
        bad = True
    if repeats and ratio < 0.3:
        print(f"ardour_lv2_ramp: {what}: no second repeat, as the feedback's ramp to 80 % would bring", file=sys.stderr)
        bad = True
    if not repeats and ratio > 0.05:
        print(f"ardour_lv2_ramp: {what}: a second repeat with the feedback at 0", file=sys.stderr)
        bad = True

tail = wet[length + rate // 2:]
tail_rms = math.sqrt(sum(v * v for v in tail) / max(1, len(tail)))
print(f"after the take: rms {tail_rms:.4f}")
if tail_rms < 1e-4:
    print("ardour_lv2_ramp: the echo does not ring on after the take, as 80 % feedback would", file=sys.stderr)
    bad = True
sys.exit(1 if bad else 0)
EOF_PY
echo "$name: ok: the ramps on DELAY and FEEDBACK are heard in the bounce"
