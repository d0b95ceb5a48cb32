#!/usr/bin/env bash
# The standalone app as a JACK client, on a private dummy JACK server.
#  1. Started with no saved settings and an ALSA device at hand, it chooses JACK by itself and
#     shows up as "Morvane" with two inputs and two outputs; a click sent into its inputs comes
#     back on both outputs dry and again as the echo, at the default delay (Sync on, 1/4 at the
#     standalone's 120 BPM: 500 ms).
#  2. The server stops: the window shows a notice above the plug-in window. The server starts
#     again: the app reconnects by itself, the click's echo comes back, the notice goes.
#  3. Started with JACK saved as its device and no server running, it plays through ALSA and says
#     so; the server starts: the app moves to JACK (the echo comes back), and JACK stays the saved
#     choice.
# Usage: standalone_jack.sh PATH/TO/Morvane PATH/TO/morvane_click_echo
#        (JACK_FIRST_START_ONLY=1 in the environment: the first part alone)
# Exits with 77 (skipped) where JACK's server or tools are not installed.
set -uo pipefail

here=$(dirname "$(realpath "$0")")

if [[ ${1:-} != --on-display ]]; then
    app=$(realpath "$1")
    click=$(realpath "$2")

    for tool in jackd jack_lsp xwininfo; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (Debian's jackd2 and x11-utils; scripts/setup installs them)"
            exit 77
        fi
    done

    # A private home: no user settings are read or written. The framework's guard against
    # feedback keeps the inputs muted until the user unmutes them in the audio settings; the
    # settings file says so here, as the dialog would have saved it.
    export HOME=$(mktemp -d)
    trap 'rm -rf "$HOME"' EXIT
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
    export JACK_DEFAULT_SERVER=morvane-jack-$$ JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1

    "$here/with_display.sh" "$here/$(basename "$0")" --on-display "$app" "$click"
    exit $?
fi

app=$2
click=$3
settings=$HOME/.config/Morvane.settings
jack=""
pid=""
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; [[ -n "$jack" ]] && kill "$jack" 2>/dev/null; wait 2>/dev/null' EXIT

# Synchronous mode: the server waits for every client each cycle, so a slow cycle on a busy
# machine delays the clock instead of dropping audio between the click and its echo.
start_jack() {
    jackd --no-realtime --sync -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >>"$HOME/jackd.log" 2>&1 &
    jack=$!
    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    cat "$HOME/jackd.log" >&2
    echo "the dummy JACK server did not start" >&2
    exit 1
}

stop_jack() {
    kill "$jack"
    wait "$jack" 2>/dev/null
    jack=""
}

start_app() {
    "$app" >>"$HOME/app.log" 2>&1 &
    pid=$!
}

quit_app() {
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
    wait "$pid" || { echo "the app quit with status $?" >&2; exit 1; }
    pid=""
}

# The app's ports as "direction name" lines, from jack_lsp's port list with properties.
ports() {
    jack_lsp -p 2>/dev/null | awk '
        /^[^ \t]/ { name = $0; next }
        /properties:/ && name ~ /^Morvane:/ {
            print ($0 ~ /input/ ? "input" : "output"), name
            name = ""
        }'
}

# Waits until the app is a JACK client with two inputs and two outputs.
wait_for_ports() {
    local found=""
    for _ in $(seq 100); do
        found=$(ports)
        grep -q '^input' <<<"$found" && grep -q '^output' <<<"$found" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    inputs=($(awk '$1 == "input" { print $2 }' <<<"$found" | sort))
    outputs=($(awk '$1 == "output" { print $2 }' <<<"$found" | sort))
    echo "the app's JACK ports: ${inputs[*]:-none} / ${outputs[*]:-none}"
    if ((${#inputs[@]} != 2 || ${#outputs[@]} != 2)); then
        cat "$HOME/app.log" >&2
        echo "expected a JACK client \"Morvane\" with two inputs and two outputs ($1)" >&2
        exit 1
    fi
}

# Each output: the dry click, then the echo 500 ms later, within 3 ms (the wow stage moves it a
# little even when off) and clearly above silence.
check_echo() {
    local measured status
    measured=$("$click" "${inputs[@]}" "${outputs[@]}")
    status=$?
    echo "$measured"
    if ((status != 0)); then
        echo "the click did not pass through the app ($1)" >&2
        exit 1
    fi
    if ! awk -v when="$1" '
        { echo = $9; level = $13 }
        echo < 497 || echo > 503 { print "echo " echo " ms after the dry click on " $1 " " $2 ", not 500 ms (" when ")" > "/dev/stderr"; bad = 1 }
        level < 0.01 { print "the echo on " $1 " " $2 " is missing, peak " level " (" when ")" > "/dev/stderr"; bad = 1 }
        END { exit bad || NR != 2 }' <<<"$measured"; then
        exit 1
    fi
}

# The app's window and its height: the notice adds its own above the plug-in window.
window_height() {
    local window
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Morvane"/ && $NF ~ /\+/ { print $1; exit }')
    [[ -n "$window" ]] && xwininfo -id "$window" | awk '/Height:/ { print $2 }'
}

wait_for_height() { # height, what
    local now=""
    for _ in $(seq 80); do
        now=$(window_height)
        [[ "$now" == "$1" ]] && return 0
        sleep 0.1
    done
    cat "$HOME/app.log" >&2
    echo "the window is $now pixels high, not $1: $2" >&2
    exit 1
}

notice=30

start_jack
start_app
wait_for_ports "at start"
check_echo "at start"
for _ in $(seq 50); do
    plain=$(window_height)
    [[ -n "$plain" ]] && break
    sleep 0.1
done
echo "the window is $plain pixels high"

# The installed tree's test asks only whether the installed app plays through JACK.
if [[ ${JACK_FIRST_START_ONLY:-0} == 1 ]]; then
    quit_app
    echo "the echo arrives 500 ms after the click, on both outputs"
    exit 0
fi

stop_jack
wait_for_height $((plain + notice)) "a notice should say that JACK stopped"
echo "the JACK server stopped: the window shows a notice"
start_jack
wait_for_ports "after the server came back"
check_echo "after the server came back"
wait_for_height "$plain" "the notice should go once the app has reconnected"
echo "the server came back: the app reconnected, the echo is back and the notice gone"
quit_app

# JACK as the saved device, no server: ALSA meanwhile, with a notice; JACK as soon as it runs.
stop_jack
python3 - "$settings" <<'PY'
import sys, xml.etree.ElementTree as ET
tree = ET.parse(sys.argv[1])
root = tree.getroot()
for old in root.findall("VALUE[@name='audioSetup']"):
    root.remove(old)
value = ET.SubElement(root, "VALUE", name="audioSetup")
ET.SubElement(value, "DEVICESETUP", deviceType="JACK", audioOutputDeviceName="system",
              audioInputDeviceName="system", audioDeviceRate="48000.0", audioDeviceBufferSize="256",
              audioDeviceInChans="11", audioDeviceOutChans="11")
tree.write(sys.argv[1])
PY
start_app
wait_for_height $((plain + notice)) "a notice should say that no JACK server runs"
kill -0 "$pid" 2>/dev/null || { cat "$HOME/app.log" >&2; echo "the app did not start without its JACK server" >&2; exit 1; }
[[ -z "$(ports)" ]] || { echo "the app is a JACK client with no server running" >&2; exit 1; }
echo "JACK saved but no server: the app started and shows a notice"
start_jack
wait_for_ports "after the saved server started"
check_echo "after the saved server started"
wait_for_height "$plain" "the notice should go once the app plays through JACK"
quit_app
saved=$(python3 -B "$here/read_state.py" "$settings" | awk -F= '$1 == "audioSetup.deviceType" { print $2 }')
[[ "$saved" == JACK ]] || { echo "the saved device is '$saved', not JACK" >&2; exit 1; }
echo "the echo arrives 500 ms after the click, on both outputs, through a server that stopped and came back"
