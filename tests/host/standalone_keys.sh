#!/usr/bin/env bash
# The standalone app as a user meets it: on a virtual display under a window manager (Debian's
# openbox), driven by real X key and mouse events (xdotool). Each step quits the app, which saves
# the plug-in's state, and reads what it saved (read_state.py):
#   - the keys work as soon as the window opens, before any click (Ctrl+B, Tab, the arrows);
#   - Tab follows the panel column by column, and reaches the title bar's Options button;
#   - typed values: a click on a value box, Enter on a knob, a text that is not a value, a time
#     typed into the synced DELAY (SYNC off, one undo step);
#   - the context menu of a knob, from a right-click and from Shift+F10;
#   - dialog buttons from the keyboard: Save As (Tab to Cancel, Space), Replace (Enter answers
#     Cancel, Tab and Enter replace), Options > Reset to default state (Enter cancels, Tab and Space
#     reset);
#   - the window cannot grow past the screen's work area, and keeps 3:2 with its title bar grown.
# Usage: standalone_keys.sh PATH/TO/Morvane
# Exits with 77 (skipped) where openbox, xdotool or the virtual display are not installed.
set -uo pipefail

here=$(dirname "$(realpath "$0")")

if [[ ${1:-} != --inside ]]; then
    app=$(realpath "$1")
    for tool in openbox xdotool xvfb-run xwininfo xprop python3; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIP: $tool is not installed (scripts/setup installs it)"
            exit 77
        fi
    done

    # A private home: settings, presets and the window manager's files stay in it. No JACK server
    # answers here (a name no server has), and ALSA offers a null device that takes any stream.
    export HOME=$(mktemp -d)
    trap 'rm -rf "$HOME"' EXIT
    unset XDG_CONFIG_HOME
    export XDG_DATA_HOME=$HOME/.local/share
    export JACK_DEFAULT_SERVER=morvane-none-$$ JACK_NO_START_SERVER=1
    mkdir -p "$HOME/.config"
    cat >"$HOME/alsa.conf" <<'ALSA'
pcm.!default {
    type null
}
ALSA
    export ALSA_CONFIG_PATH=$HOME/alsa.conf
    # The inputs unmuted, as the audio settings would save it: no notice above the plug-in window.
    cat >"$HOME/.config/Morvane.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS

    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --inside "$app"
fi

app=$2
settings=$HOME/.config/Morvane.settings
presets=$XDG_DATA_HOME/Morvane/Presets
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

openbox --sm-disable >"$HOME/openbox.log" 2>&1 &
wm=$!
pid=""
trap '[[ -n "$pid" ]] && kill -9 "$pid" 2>/dev/null; kill "$wm" 2>/dev/null' EXIT
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

window=""
left=-1 # where the plug-in window sits in the app's window: its frame's side and top
top=-1

# Starts the app and waits until its window is the active one, as the window manager makes it.
start_app() {
    "$app" >>"$HOME/app.log" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Morvane$' 2>/dev/null | head -n1)
        [[ -n "$window" ]] && [[ "$(xdotool getactivewindow 2>/dev/null)" == "$window" ]] && break
        sleep 0.1
    done
    if [[ -z "$window" ]]; then
        cat "$HOME/app.log" >&2
        echo "no active Morvane window" >&2
        exit 1
    fi
    # The window draws and settles (the framework may replace its first native window meanwhile:
    # look it up again). The first time, the plug-in window is 900 x 600: what the app's window
    # adds around it is its frame (the same on each side) and the title bar above.
    local size="" last=""
    for _ in $(seq 30); do
        sleep 0.3
        window=$(xdotool search --onlyvisible --name '^Morvane$' 2>/dev/null | head -n1)
        size=$(window_size)
        [[ -n "$size" && "$size" == "$last" ]] && break
        last=$size
    done
    if ((left < 0)); then
        local width height
        read -r width height <<<"$size"
        left=$(((width - 900) / 2))
        top=$((height - 600 - left))
        echo "the app's window: ${width}x${height}, the plug-in window at $left,$top in it"
    fi
}

window_size() {
    xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }'
}

quit_app() {
    kill -INT "$pid"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the app did not quit"
        kill -9 "$pid"
    fi
    wait "$pid" 2>/dev/null
    pid=""
}

saved() {
    python3 -B "$here/read_state.py" "$settings" | awk -F= -v key="$1" '$1 == key { print $2 }'
}

expect_near() { # what, got, wanted, tolerance
    if ! awk -v g="$2" -v w="$3" -v t="$4" 'BEGIN { exit !(g != "" && (g - w) <= t && (w - g) <= t) }'; then
        fail "$1: $2, wanted $3"
    fi
}

expect_equal() { # what, got, wanted
    [[ "$2" == "$3" ]] || fail "$1: '$2', wanted '$3'"
}

# Waits until a new dialog's window is the active one (it gets the keys), or the app's window again.
last_dialog=""
wait_for_dialog() {
    for _ in $(seq 50); do
        local active
        active=$(xdotool getactivewindow 2>/dev/null)
        if [[ -n "$active" && "$active" != "$window" && "$active" != "$last_dialog" ]]; then
            last_dialog=$active
            sleep 0.2
            return 0
        fi
        sleep 0.1
    done
    fail "no dialog became active ($1)"
}

wait_for_window() {
    for _ in $(seq 50); do
        [[ "$(xdotool getactivewindow 2>/dev/null)" == "$window" ]] && { sleep 0.2; return 0; }
        sleep 0.1
    done
    fail "the app's window did not become active again ($1)"
}

keys() {
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.15
    done
}

# A point of the plug-in window (its own coordinates at 900 x 600), clicked with a button.
click_at() { # x y [button]
    xdotool mousemove --window "$window" $(($1 + left)) $(($2 + top)) click "${3:-1}"
    sleep 0.3
}

# Where things are at 900 x 600 (the layout the window tests check).
wow_value=(74 163)       # WOW's value box
feedback_value=(602 273) # FEEDBACK's value box
drive_knob=(175 248)

echo "keys at once after opening"
start_app
keys ctrl+b Tab Tab Tab Tab Tab Up Up Up
quit_app
expect_equal "A/B after Ctrl+B" "$(saved COMPARISON.active)" B
expect_near "WOW after Tab x5 and Up x3" "$(saved Wow)" 3 0.05

echo "Tab follows the panel, and reaches Options"
start_app
# The left column (WOW WIDE NOISE DRIVE), the centre (SYNC TAP FREEZE DELAY FEEDBACK), the right
# column (PONG OUTPUT RANDOM MIX).
keys Tab Tab Tab Tab Tab Tab Tab Up Up
keys Tab Tab Tab Tab Tab Tab Tab Up Up Up Up
keys Tab Tab Up Up Up Up Up
# On through the equaliser row (the EQ switch, two cut knobs, the pad, four peak controls) to the
# title bar's Options: Space opens its menu, its first item the audio settings, Escape closes them.
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space Down Return
wait_for_dialog "Audio/MIDI Settings from Tab and Space on Options"
keys Escape
wait_for_window "after the audio settings"
quit_app
expect_near "NOISE after Tab x7 and Up x2" "$(saved Noise)" 2 0.05
expect_near "PONG after Tab x7 more and Up x4" "$(saved Pong)" 4 0.05
expect_near "RANDOM after Tab x2 more and Up x5" "$(saved Random)" 5 0.05

echo "a time typed into the synced DELAY"
# Tab x12 reaches DELAY, which shows divisions: a time leaves sync for it.
start_app
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Return
xdotool type --delay 50 "375 ms"
keys Return
quit_app
expect_equal "SYNC after 375 ms typed" "$(saved Sync)" 0.0
expect_near "DELAY after 375 ms typed" "$(saved Delay)" 375 0.05
# Synced again (Space on DELAY), 500 ms typed and undone: one Ctrl+Z takes back SYNC and DELAY.
start_app
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space Return
xdotool type --delay 50 "500 ms"
keys Return ctrl+z
quit_app
expect_equal "SYNC after 500 ms typed and undone" "$(saved Sync)" 1.0
expect_near "DELAY after 500 ms typed and undone" "$(saved Delay)" 375 0.05

echo "typed values"
start_app
click_at "${feedback_value[@]}"
xdotool type --delay 50 "87.5 %"
keys Return
# From FEEDBACK, Shift+Tab to DELAY (synced: a division), Enter, a division's name.
keys shift+Tab Return
xdotool type --delay 50 "1/8"
keys Return
# Not a value: WOW keeps its 3 %.
click_at "${wow_value[@]}"
xdotool type --delay 50 "lots"
keys Return
# Escape leaves the value as it was.
click_at "${wow_value[@]}"
xdotool type --delay 50 "50"
keys Escape
quit_app
expect_near "FEEDBACK typed" "$(saved Feedback)" 87.5 0.05
expect_near "DELAY typed 1/8" "$(saved Delay)" 155.3 0.05
expect_near "WOW after 'lots' and Escape" "$(saved Wow)" 3 0.05

echo "context menu"
start_app
# The menu opens at the pointer, its first item under it: from "Set to default", past "Type a
# value", to the curves DRIVE, SOFT, TUBE, TAPE.
click_at "${drive_knob[@]}" 3
keys Down Down Down Down Down Return
# The right-click gave DRIVE the keyboard: turn it up, then Shift+F10's menu sets it back.
keys Up Up Up Up Up
keys shift+F10 Down Return
quit_app
expect_equal "DRIVE's curve from its menu" "$(saved DriveType)" 3.0
expect_near "DRIVE set to default from Shift+F10's menu" "$(saved Drive)" 0 0.01

echo "dialog buttons from the keyboard"
start_app
# Types a preset's name in the Save As dialog (the name field has the keyboard).
save_as() {
    keys ctrl+shift+s
    wait_for_dialog "Save As"
    xdotool type --delay 50 "$1"
}

# Save As: Tab to Save, Tab to Cancel, Space presses Cancel.
save_as Mine
keys Tab Tab space
wait_for_window "after Cancel in Save As"
[[ -e "$presets/Mine.mrv" ]] && fail "Cancel from the keyboard saved the preset"
save_as Mine
keys Return
wait_for_window "after Save As"
[[ -e "$presets/Mine.mrv" ]] || fail "Save As with Enter did not save"
before=$(md5sum <"$presets/Mine.mrv" 2>/dev/null)
# Other settings, saved as "Mine" again: Replace asks, and Enter with no button chosen cancels.
click_at "${wow_value[@]}"
xdotool type --delay 50 "20"
keys Return
save_as Mine
keys Return
wait_for_dialog "Replace"
keys Return
wait_for_window "after Cancel in Replace"
[[ "$(md5sum <"$presets/Mine.mrv" 2>/dev/null)" == "$before" ]] || fail "Enter in the Replace question replaced the preset"
save_as Mine
keys Return
wait_for_dialog "Replace"
keys Tab Return
wait_for_window "after Replace"
[[ "$(md5sum <"$presets/Mine.mrv" 2>/dev/null)" != "$before" ]] || fail "Tab and Enter on Replace did not replace the preset"

# Options > Reset to default state asks first: Enter cancels; Tab, Space resets.
options() {
    xdotool mousemove --window "$window" $((left + 34)) $((top / 2)) click 1
    sleep 0.3
    keys Down Down Down Down Return
    wait_for_dialog "Reset to default state"
}
options
keys Return
wait_for_window "after Cancel in Reset"
quit_app
expect_near "FEEDBACK after Enter in the reset question" "$(saved Feedback)" 87.5 0.05
start_app
options
keys Tab space
quit_app
expect_near "FEEDBACK after Reset" "$(saved Feedback)" 35 0.05
expect_equal "A/B after Reset" "$(saved COMPARISON.active)" ""

echo "the window within the screen"
start_app
# From the screen's top left corner, its bottom right corner dragged far past the screen's.
xdotool windowmove --sync "$window" 0 0
sleep 0.3
read -r width height < <(window_size)
xdotool mousemove --window "$window" $((width - 2)) $((height - 2)) mousedown 1
sleep 0.2
for _ in 1 2 3 4 5; do
    xdotool mousemove_relative 150 150
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
read -r width height < <(window_size)
echo "the window dragged larger: ${width}x${height} on a 1280x800 screen"
((width <= 1280 && height <= 800)) || fail "the window grew past the screen: ${width}x${height}"
((height >= 790)) || fail "the window stopped short of the screen's height: ${width}x${height}"
# The title bar grows with the plug-in window (26 pixels at its default width of 900).
editor_width=$((width - 2 * left))
title=$(((26 * editor_width + 450) / 900))
((title < 26)) && title=26
editor_height=$((height - (top - 26 + title) - left))
((editor_width * 2 - editor_height * 3 <= 3 && editor_height * 3 - editor_width * 2 <= 3)) ||
    fail "the plug-in window is not 3:2: ${editor_width}x${editor_height}"
quit_app
# Reopened at that size, it still fits.
start_app
read -r width height < <(window_size)
((width <= 1280 && height <= 800)) || fail "the window reopened past the screen: ${width}x${height}"
quit_app

if ((failures > 0)); then
    cat "$HOME/app.log" >&2
    exit 1
fi
echo "keys, typed values, menus, dialogs and the window's size work under a window manager"
