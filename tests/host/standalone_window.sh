#!/usr/bin/env bash
# The standalone app on a virtual display: its window appears, is drawn (not blank) at least at
# the plug-in window's size, and the app quits cleanly when asked to.
# Usage: standalone_window.sh PATH/TO/Morvane [picture.png]
set -euo pipefail

app=$1
picture=${2:-$(mktemp --suffix .png)}

# A private home: the app keeps its audio settings there.
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT

xvfb-run -a -s "-screen 0 1600x1200x24" bash -s "$app" "$picture" <<'INNER'
set -euo pipefail
app=$1
picture=$2

"$app" >/dev/null 2>&1 &
pid=$!
# Whatever fails below, the app must not outlive the test (it would hold the display open).
trap 'kill -9 "$pid" 2>/dev/null || true' EXIT

find_window() {
    xwininfo -root -tree 2>/dev/null | awk '/"Morvane"/ && $NF ~ /\+/ { print $1; exit }'
}

window=""
for _ in $(seq 1 150); do
    window=$(find_window)
    [[ -n "$window" ]] && break
    sleep 0.1
done
if [[ -z "$window" ]]; then
    echo "no Morvane window appeared" >&2
    exit 1
fi

# Give it a few frames to draw its animations and the first layout. The framework may replace the
# first native window while it sets the app up (JUCE 8 does under load), so the window is looked
# up again for the picture.
sleep 2
captured=0
for _ in 1 2 3; do
    window=$(find_window)
    if [[ -n "$window" ]] && import -window "$window" "$picture" 2>/dev/null; then
        captured=1
        break
    fi
    sleep 1
done
if ((captured == 0)); then
    echo "could not take a picture of the Morvane window" >&2
    exit 1
fi

read -r width height < <(identify -format '%w %h\n' "$picture")
spread=$(convert "$picture" -colorspace Gray -format '%[fx:standard_deviation]' info:)
echo "window $window: ${width}x${height}, grey spread $spread"

status=0
if (( width < 900 || height < 600 )); then
    echo "window smaller than the plug-in's 900 x 600" >&2
    status=1
fi
if ! awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then
    echo "window looks blank" >&2
    status=1
fi

# Ctrl-C asks the app to quit; it must exit by itself, cleanly.
kill -INT "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the app did not quit" >&2
    exit 1
fi
trap - EXIT
wait "$pid" || { echo "the app quit with status $?" >&2; exit 1; }
exit $status
INNER
