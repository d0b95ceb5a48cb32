#!/usr/bin/env bash
# The standalone app's message-thread CPU with its window open on a virtual display: the share of
# one core its main thread (painting, timers) used over a stretch of seconds.
# Usage: bench/window_cpu.sh PATH/TO/Morvane [seconds]
set -euo pipefail
app=$1
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)

export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT

"$here/../tests/host/with_display.sh" bash -s "$app" "$seconds" <<'INNER'
set -euo pipefail
app=$1
seconds=$2
"$app" >/dev/null 2>&1 &
pid=$!
sleep 3 # started, window shown, first layout done

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/task/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
kill -INT "$pid"; wait "$pid" || true
awk -v d=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "standalone message thread: %.1f %% of one core over %d s\n", 100 * d / hz / s, s }'
INNER
