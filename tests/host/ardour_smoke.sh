#!/usr/bin/env bash
# Loads the built VST3 bundle in Ardour, a real DAW, through its headless Lua session tool on the dummy engine:
# records a take, bounces it through the plug-in and checks the bounce against the take: a sound echo.
# Usage: ardour_smoke.sh PATH/TO/Morvane.vst3   (exit 77: Ardour is not installed)
set -uo pipefail

name=ardour_smoke
source "$(dirname "$(realpath "$0")")/ardour_env.sh"

run_lua ardour_smoke.lua 60

/usr/bin/python3 - "$work/out" <<'EOF' || exit 1
import math, struct, sys
from array import array

out = sys.argv[1]

def fail(message):
    print("ardour_smoke: " + message, file=sys.stderr)
    sys.exit(1)

def read_float_wav(path):
    """Returns (channels, interleaved samples) of a 32-bit float WAV, skipping chunks such as bext."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        fail(f"{path} is not a WAV file")
    pos, channels, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels = struct.unpack_from("<HH", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if fmt not in (3, 0xFFFE) or bits != 32:
                fail(f"{path} is not 32-bit float (format {fmt}, {bits} bits)")
        elif tag == b"data":
            samples = array("f")
            samples.frombytes(body[:len(body) // 4 * 4])
        pos += 8 + size + (size & 1)
    if channels is None or samples is None:
        fail(f"{path} has no fmt or data chunk")
    return channels, samples

def rms(values):
    return math.sqrt(sum(v * v for v in values) / max(1, len(values)))

# One item per line: the paths may hold spaces.
rate, offset, length, take_path, *wet_paths = [line for line in open(f"{out}/take.txt").read().split("\n") if line]
rate, offset, length = int(rate), int(offset), int(length)
take_channels, take = read_float_wav(take_path)
if take_channels != 1:
    fail(f"recorded take has {take_channels} channels, expected 1")
dry = take[offset:offset + length]
# Ardour writes one mono file per channel of the bounce.
if len(wet_paths) != 2:
    fail(f"the bounce has {len(wet_paths)} channels, expected the plug-in's stereo output")
(_, left), (_, right) = (read_float_wav(path) for path in wet_paths)
frames = min(len(left), len(right))
wet = (left[:frames], right[:frames])

if len(dry) < length or max(map(abs, dry)) < 1e-3:
    fail("the recorded take is short or silent: the dry signal never reached the track")
bad = min((i for channel in wet for i, v in enumerate(channel) if not math.isfinite(v)), default=None)
if bad is not None:
    fail(f"bounce has a non-finite sample at frame {bad}")
peak = max(abs(v) for channel in wet for v in channel)
if peak < 1e-3:
    fail("bounce is silent")
if peak > 8.0:
    fail(f"bounce peaks at {peak:.1f}: the echo runs away")
if frames <= length + rate:
    fail(f"bounce has {frames} frames, too short for the take and its tail")
if max(abs(a - b) for a, b in zip(left, dry)) < 1e-3:
    fail("bounce equals the dry take: the plug-in did not process")
# The take ends in silence, so whatever sounds after it (plus slack for its last buffer) is the echo.
echo_start = length + rate // 20
tail = rms([v for channel in wet for v in channel[echo_start:]])
if tail < 1e-3:
    fail(f"no echo after the take in the bounce (rms {tail:.2e})")
print(f"ardour_smoke: ok, peak {peak:.3f}, echo tail rms {tail:.4f}")
EOF
