#!/usr/bin/env bash
# The standalone app as a JACK client. On a private dummy JACK server, started with no saved
# settings and an ALSA device at hand, it must choose JACK by itself and show up as "Morvane" with
# two inputs and two outputs; a click sent into its inputs comes back on both outputs dry and again
# as the echo, at the default delay (Sync on, 1/4 at the standalone's 120 BPM: 500 ms).
# Usage: standalone_jack.sh PATH/TO/Morvane PATH/TO/morvane_click_echo
# Exits with 77 (skipped) where JACK's server or tools are not installed.
set -uo pipefail

here=$(dirname "$(realpath "$0")")

if [[ ${1:-} != --on-display ]]; then
    app=$(realpath "$1")
    click=$(realpath "$2")

    for tool in jackd jack_lsp; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (Debian's jackd2; scripts/setup installs it)"
            exit 77
        fi
    done

    # A private home: no user settings are read or written. The framework's guard against
    # feedback keeps the inputs muted until the user unmutes them in the audio settings; the
    # settings file says so here, as the dialog would have saved it.
    export HOME=$(mktemp -d)
    unset XDG_CONFIG_HOME XDG_DATA_HOME
    mkdir -p "$HOME/.config"
    cat >"$HOME/.config/Morvane.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

    # ALSA offers a device too, as on a machine with a sound card (a null device that takes any
    # stream): the app must still start on JACK, where the framework alone would take ALSA's.
    cat >"$HOME/alsa.conf" <<'ALSA'
pcm.!default {
    type null
}
ALSA
    export ALSA_CONFIG_PATH=$HOME/alsa.conf

    # Synchronous mode: the server waits for every client each cycle, so a slow cycle on a busy
    # machine delays the clock instead of dropping audio between the click and its echo.
    server=morvane-jack-$$
    export JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    jackd --no-realtime --sync -n "$server" -d dummy -r 48000 -p 256 >"$HOME/jackd.log" 2>&1 &
    jack=$!
    trap 'kill $jack 2>/dev/null; wait $jack 2>/dev/null; rm -rf "$HOME"' EXIT

    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! jack_lsp >/dev/null 2>&1; then
        cat "$HOME/jackd.log" >&2
        echo "the dummy JACK server did not start" >&2
        exit 1
    fi

    "$here/with_display.sh" "$here/$(basename "$0")" --on-display "$app" "$click"
    exit $?
fi

app=$2
click=$3

"$app" >"$HOME/app.log" 2>&1 &
pid=$!
# Whatever fails below, the app must not outlive the test (it would hold the display open).
trap 'kill -9 "$pid" 2>/dev/null || true' EXIT

# The app's ports as "direction name" lines, from jack_lsp's port list with properties.
ports() {
    jack_lsp -p 2>/dev/null | awk '
        /^[^ \t]/ { name = $0; next }
        /properties:/ && name ~ /^Morvane:/ {
            print ($0 ~ /input/ ? "input" : "output"), name
            name = ""
        }'
}

found=""
for _ in $(seq 100); do
    found=$(ports)
    # Both directions registered and the app running (it connects once its device is open).
    if grep -q '^input' <<<"$found" && grep -q '^output' <<<"$found"; then
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

inputs=($(awk '$1 == "input" { print $2 }' <<<"$found" | sort))
outputs=($(awk '$1 == "output" { print $2 }' <<<"$found" | sort))
echo "the app's JACK ports: ${inputs[*]:-none} / ${outputs[*]:-none}"

if ((${#inputs[@]} != 2 || ${#outputs[@]} != 2)); then
    cat "$HOME/app.log" >&2
    echo "expected a JACK client \"Morvane\" with two inputs and two outputs" >&2
    exit 1
fi

measured=$("$click" "${inputs[@]}" "${outputs[@]}")
status=$?
echo "$measured"
if ((status != 0)); then
    echo "the click did not pass through the app" >&2
    exit 1
fi

# Each output: the dry click, then the echo 500 ms later, within 3 ms (the wow stage moves it a
# little even when off) and clearly above silence.
if ! awk '
    { echo = $9; level = $13 }
    echo < 497 || echo > 503 { print "echo " echo " ms after the dry click on " $1 " " $2 ", not 500 ms" > "/dev/stderr"; bad = 1 }
    level < 0.01 { print "the echo on " $1 " " $2 " is missing (peak " level ")" > "/dev/stderr"; bad = 1 }
    END { exit bad || NR != 2 }' <<<"$measured"; then
    exit 1
fi

# Ctrl-C asks the app to quit; it must exit by itself, cleanly.
kill -INT "$pid"
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the app did not quit" >&2
    exit 1
fi
trap - EXIT
wait "$pid" || { echo "the app quit with status $?" >&2; exit 1; }
echo "the echo arrives 500 ms after the click, on both outputs"
