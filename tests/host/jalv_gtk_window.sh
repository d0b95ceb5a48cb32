#!/usr/bin/env bash
# The LV2 bundle's window in jalv.gtk3, on a virtual display under a window manager (openbox), with
# jalv on a private dummy JACK server:
#   - a value the host sets (a factory preset from jalv's Presets menu) moves the knobs: the window
#     redraws them (screenshot regions that stay put while nothing changes);
#   - a knob dragged with the mouse reaches the host: a preset jalv saves afterwards holds the new
#     FEEDBACK and nothing else changed (jalv saves the values its control ports hold);
#   - jalv's window resized by the window manager: the plug-in's window shrinks to 450 x 300, grows
#     to 1800 x 1200, and at 1600 x 700 (not 3:2) fits whole inside it;
#   - jalv closes the window at its end without an X error or a GTK warning.
# All of it with the UI jalv picks (the GTK 3 one, which it embeds natively), then with the X11 UI
# (which it embeds through suil's wrapper, as GTK 2 hosts do), each in a jalv of its own.
# Usage: jalv_gtk_window.sh PATH/TO/Morvane.lv2 URI
set -uo pipefail

name=jalv_gtk_window
source "$(dirname "$(realpath "$0")")/lv2_host_common.sh"
[[ $# -eq 2 ]] || fail "usage: $0 PATH/TO/Morvane.lv2 URI"
bundle=$(realpath -e "$1") || fail "no bundle at $1"
uri=$2
need jalv.gtk3 jalv
need jackd jackd2
need jack_lsp jackd2
need Xvfb xvfb
need openbox openbox
need xdotool xdotool
need xwininfo x11-utils
need import imagemagick
need compare imagemagick

export XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
failures=0
check_fail() {
    echo "$name: FAIL: $*" >&2
    failures=$((failures + 1))
}

# A screen larger than the largest size asked for, with room for the window manager's frame.
setsid Xvfb -displayfd 5 -screen 0 2400x1600x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
disown $!
wait_for 20 "the virtual display" test -s "$work/display"
export DISPLAY=:$(head -n 1 "$work/display")
spawn "$work/openbox.log" openbox --sm-disable
wait_for 20 "the window manager" eval "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"
start_jack

top=""
find_top() { top=$(xdotool search --onlyvisible --name '^Morvane$' 2>/dev/null | head -n 1); [[ -n $top ]]; }

# The plug-in's window inside jalv's (lv2_host_common.sh):
# "id width height parent_width parent_height parent_id".
plugin_window() { embedded_window "$top"; }
# Where the plug-in's window is on the screen, and screenshots of one of its regions (x y w h as
# fractions of the window), so the checks hold at any opening size.
origin() { window_origin "${1:-$plugin}"; }
shot() { # file, fx fy fw fh
    local x y
    read -r x y <<<"$(origin)"
    import -window root -crop "$(awk -v w="$width" -v h="$height" -v a="$2" -v b="$3" -v c="$4" -v d="$5" -v x="$x" -v y="$y" \
        'BEGIN { printf "%dx%d+%d+%d", c * w, d * h, x + a * w, y + b * h }')" +repage "$1"
}
differs() { # image, image: more than 1 % of the pixels changed
    local pixels
    pixels=$(compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 | awk '{ print int($1) }')
    local total=$(identify -format '%[fx:w*h]' "$1")
    ((pixels * 100 > total))
}
# The knob columns on the left and on the right: parts of the window that move only with values
# (the middle animates). jalv's preset menu does not list the factory presets in the same order
# every run, so the first one may be any: each moves knobs in one column or the other.
regions=("left 0.0 0.10 0.22 0.88" "right 0.76 0.10 0.24 0.88")

# jalv's Presets menu, opened with the mouse on its menu bar (the plug-in's window takes the
# keyboard), then walked with keys.
presets_menu() { # keys...
    local x y
    read -r x y <<<"$(origin "$top")"
    xdotool mousemove $((x + 70)) $((y + 12)) click 1
    sleep 0.7
    xdotool key "$@"
}

# Saves the values jalv holds as a preset named $1 (jalv's Save Preset dialog, in $HOME).
save_preset() {
    local preset=$1
    presets_menu Down Return
    local dialog=""
    wait_for 15 "jalv's Save Preset dialog" eval 'dialog=$(xdotool search --onlyvisible --name "^Save Preset$" 2>/dev/null | head -n 1); [[ -n $dialog ]]'
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    xdotool type --delay 20 "$1"
    for _ in 1 2 3; do
        sleep 0.5
        xdotool key Return
        sleep 1
        xdotool search --onlyvisible --name "^Save Preset$" >/dev/null 2>&1 || break
    done
    wait_for 10 "the saved preset $preset" eval 'test -s "$HOME/Morvane_$preset.preset.lv2/$preset.ttl"'
    python3 - "$HOME/Morvane_$1.preset.lv2/$1.ttl" <<'PY'
import re, sys
for symbol, value in re.findall(r'lv2:symbol "(\w+)"\s*;\s*pset:value ([-\d.eE+]+)', open(sys.argv[1]).read()):
    print(symbol, value)
PY
}

# Every check with the window of one UI, in a jalv.gtk3 of its own (extra arguments: jalv's).
check_ui() { # jalv arguments...
    local mark=$(($(cat "$work/jalv.log" 2>/dev/null | wc -l) + 1))
    start_jalv jalv.gtk3 "$(dirname "$bundle"):/usr/lib/lv2" "$uri" "$@"
    wait_for 30 "jalv's window \"Morvane\"" find_top
    echo "the UI jalv shows: $(jalv_since "$mark" | awk '$1 == "UI:" { print $2 }')"
    wait_for 30 "the plug-in's window inside jalv's" eval '[[ -n "$(plugin_window)" ]]'
    read -r plugin width height _ <<<"$(plugin_window)"
    echo "the plug-in's window opens at ${width} x ${height}"

    # 1. Nothing changes: the regions stay as they are (the middle of the window animates; these don't).
    for region in "${regions[@]}"; do
        set -- $region
        shot "$work/$round-$1-a.png" "$2" "$3" "$4" "$5"
        sleep 1
        shot "$work/$round-$1-b.png" "$2" "$3" "$4" "$5"
        differs "$work/$round-$1-a.png" "$work/$round-$1-b.png" && fail "the $1 region of the window changes with nothing set: it cannot tell a redraw"
    done

    # 2. A host value: a factory preset from jalv's Presets menu. jalv lists them in no fixed
    # order, and one may leave both columns where they were (or the window may be slow to draw
    # on a loaded machine): up to three presets, the first, then the next ones down.
    moved=""
    for nth in 1 2 3; do
        # The submenu of factory presets opens a moment after it is entered.
        presets_menu Down Down Down Right
        sleep 0.5
        for _ in $(seq 2 "$nth"); do xdotool key Down; sleep 0.1; done
        xdotool key Return
        sleep 2
        for region in "${regions[@]}"; do
            set -- $region
            shot "$work/$round-$1-c.png" "$2" "$3" "$4" "$5"
            differs "$work/$round-$1-a.png" "$work/$round-$1-c.png" && moved+=" $1"
        done
        [[ -n $moved ]] && break
        echo "factory preset $nth in jalv's menu moved no knob in either column; the next one"
    done
    if [[ -n $moved ]]; then
        echo "a factory preset chosen in jalv moved knobs in the window (columns:$moved)"
    else
        check_fail "three factory presets chosen in jalv left every knob in the window as it was"
    fi

    # 3. A knob drag: FEEDBACK, by 100 pixels, then what jalv holds. Down where the preset left it in
    # the upper half of its range (0 to 120 %), where up could not move it.
    save_preset before >"$work/before.txt"
    step=$(awk '$1 == "Feedback" { print ($2 > 60 ? 5 : -5) }' "$work/before.txt")
    read -r fx fy <<<"$(knob_position "$plugin" "$width" "$height" FEEDBACK)"
    # A loaded machine may deliver the drag before the dialog has let the pointer go, or jalv may
    # pass the window's writes on after the preset was taken: up to three drags, each checked.
    changed=""
    for attempt in 1 2 3; do
        wait_for 10 "jalv's Save Preset dialog to close" eval '! xdotool search --onlyvisible --name "^Save Preset$" >/dev/null 2>&1'
        sleep 0.5
        drag_knob "$fx" "$fy" "$step"
        sleep 1.5
        save_preset "after$attempt" >"$work/after.txt"
        changed=$(awk 'FNR == NR { v[$1] = $2; next } ($1 in v) && v[$1] != $2 { printf "%s %s -> %s\n", $1, v[$1], $2 }' "$work/before.txt" "$work/after.txt")
        [[ -n $changed ]] && break
        echo "drag $attempt reached nothing in jalv; again"
    done
    echo "what jalv holds after the drag: ${changed:-nothing changed}"
    if [[ $(awk '{ print $1 }' <<<"$changed") != Feedback ]]; then
        check_fail "a drag on FEEDBACK should change FEEDBACK alone in jalv's values, it changed: ${changed:-nothing}"
    fi

    # 4. Sizes: jalv's window asked to a size through the window manager, the plug-in's window after.
    menu=$(($(xwininfo -id "$top" | awk '/Height:/ { print $2 }') - height))
    size_cases=("450 300 exact" "1800 1200 exact" "1600 700 fits")
    for case in "${size_cases[@]}"; do
        set -- $case
        xdotool windowsize "$top" "$1" $(($2 + menu))
        previous=""
        for _ in $(seq 30); do
            sleep 0.3
            now=$(plugin_window)
            [[ $now == "$previous" ]] && break
            previous=$now
        done
        read -r _ w h pw ph parent <<<"$now"
        # A window placed straight in jalv's (over the widget jalv gives it) has the space below
        # jalv's menu bar.
        ((parent == top)) && ph=$((ph - menu))
        echo "jalv's window asked for ${1} x ${2}: the plug-in's window is ${w} x ${h} in ${pw} x ${ph}"
        case $3 in
        exact)
            if ((w < $1 - 2 || w > $1 + 2 || h < $2 - 2 || h > $2 + 2)); then
                check_fail "at ${1} x ${2} the plug-in's window is ${w} x ${h} (jalv's space for it ${pw} x ${ph})"
            fi
            ;;
        fits)
            # Whole: no larger than the space jalv gives it, and filling it at the nearest 3:2 (or all
            # of it, letterboxed inside).
            if ((w > pw || h > ph)); then
                check_fail "at ${1} x ${2} the plug-in's window (${w} x ${h}) is larger than jalv's space for it (${pw} x ${ph}): cut off"
            elif ! awk -v w="$w" -v h="$h" -v pw="$pw" -v ph="$ph" 'BEGIN { exit !((w == pw && h == ph) || ((w / h > 1.48 && w / h < 1.52) && (h >= ph - 2 || w >= pw - 2))) }'; then
                check_fail "at ${1} x ${2} the plug-in's window is ${w} x ${h} in ${pw} x ${ph}: neither 3:2 filling the space nor letterboxed in all of it"
            fi
            ;;
        esac
    done
    # What the last size shows, for a person to look at when it fails (kept with KEEP_WORK=1).
    width=$w height=$h
    shot "$work/last-$round.png" 0 0 1 1

    alive "$jalv_pid" || fail "jalv.gtk3 quit: $(tail -n 3 "$jalv_log")"
    stop_jalv
    local complaints
    complaints=$(jalv_since "$mark" | grep -E 'X Error|BadWindow|BadDrawable|BadMatch|Gdk-(CRITICAL|WARNING)|Gtk-(CRITICAL|WARNING)|GLib-GObject-(CRITICAL|WARNING)')
    [[ -z $complaints ]] || check_fail "jalv complained about the window: $(head -n 5 <<<"$complaints")"
}

round=0
for ui in "" "$uri:UI"; do
    round=$((round + 1))
    export HOME=$work/home-$round # the presets saved in this round only
    mkdir -p "$HOME"
    check_ui ${ui:+-U "$ui"}
done
((failures == 0)) || fail "$failures check(s) failed"
echo "$name: ok"
