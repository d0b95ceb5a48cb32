# Sourced by the tests that run the LV2 bundle in real LV2 hosts (jalv, jalv.gtk3, Audacity).
# Expects $name (the test's name). Gives: fail, need (a host program that must be there), a private
# work folder $work removed on exit, cleanup hooks, a dummy JACK server, and jalv driven through
# its console. Everything started here runs in its own process group and is killed on exit, so a
# host that hangs never outlives the test.

fail() {
    echo "$name: FAIL: $*" >&2
    exit 1
}

# A host that is missing skips the test on a developer's machine; scripts/setup installs every
# one of them, so in CI a missing host is a broken setup and fails.
need() { # program, Debian package
    command -v "$1" >/dev/null 2>&1 && return 0
    if [[ ${CI:-} == true ]]; then
        fail "$1 is not installed (Debian package '$2'; scripts/setup installs it)"
    fi
    echo "$name: skipped, $1 is not installed (Debian package '$2'; scripts/setup installs it)"
    exit 77
}

here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
work=$(mktemp -d "/tmp/morvane-$name.XXXXXX")
started=()
# Stops what was started, the last first (a JACK server after its clients): each gets a TERM and
# ten seconds to leave cleanly before a KILL. A JACK server that is killed leaves its entry in
# JACK's table of servers, which holds only a few, and later servers then refuse to start.
alive() { local state; state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ $state != Z* ]]; }
on_exit() {
    local pid i
    { exec 3>&-; } 2>/dev/null # jalv quits when its console's input ends
    for ((i = ${#started[@]} - 1; i >= 0; --i)); do
        pid=${started[i]}
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 100); do
            alive "$pid" || break
            sleep 0.1
        done
        alive "$pid" && echo "$name: $pid did not stop, killed" >&2
        kill -KILL -- "-$pid" 2>/dev/null
    done
    [[ ${KEEP_WORK:-0} == 1 ]] && echo "$name: work folder kept: $work" || rm -rf "$work"
}
trap on_exit EXIT
trap 'exit 1' INT TERM

# Starts a command in a process group of its own and remembers it for the exit.
spawn() { # log file, command...
    local log=$1
    shift
    setsid "$@" >>"$log" 2>&1 </dev/null &
    last_pid=$!
    started+=("$last_pid")
    disown "$last_pid"
}

# Tries a command for up to $1 seconds: true once it succeeds.
within() { # seconds, command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# Waits up to $1 seconds for a command to succeed.
wait_for() { # seconds, what, command...
    local seconds=$1 what=$2
    shift 2
    within "$seconds" "$@" || fail "timed out after $seconds s waiting for $what"
}

# A plug-in's window embedded in a host's top-level window $1: the largest window under it that
# another X client made (the plug-in opens its own connection, so its windows' ids come from
# another resource range). Prints "id width height parent_width parent_height parent_id".
embedded_window() { # top-level window id
    xwininfo -tree -id "$1" 2>/dev/null | python3 -c '
import re, subprocess, sys
top = int(sys.argv[1])
best = None
for m in re.finditer(r"(0x[0-9a-f]+) .*?\)\s+(\d+)x(\d+)[+-]", sys.stdin.read()):
    wid, w, h = int(m.group(1), 16), int(m.group(2)), int(m.group(3))
    if wid >> 21 != top >> 21 and (best is None or w * h > best[1] * best[2]):
        best = (wid, w, h)
if best:
    info = subprocess.run(["xwininfo", "-children", "-id", hex(best[0])], capture_output=True, text=True).stdout
    parent = re.search(r"Parent window id: (0x[0-9a-f]+)", info).group(1)
    size = re.search(r"Width: (\d+)\s+Height: (\d+)", subprocess.run(["xwininfo", "-id", parent],
        capture_output=True, text=True).stdout.replace("\n  ", " "))
    print(hex(best[0]), best[1], best[2], size.group(1), size.group(2), parent)' "$1"
}

# Where a window is on the screen: "x y".
window_origin() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'; }

# Where a knob is on the screen, in the plug-in's window $1 of $2 x $3: the editor's layout puts
# each at the same fraction of the window at any size. Prints "x y".
knob_position() { # window id, width, height, knob (FEEDBACK, OUTPUT)
    local x y fx fy
    case $4 in
    FEEDBACK) fx=0.669 fy=0.322 ;;
    OUTPUT) fx=0.915 fy=0.195 ;;
    *) fail "no position known for the knob $4" ;;
    esac
    read -r x y <<<"$(window_origin "$1")"
    awk -v x="$x" -v y="$y" -v w="$2" -v h="$3" -v fx="$fx" -v fy="$fy" 'BEGIN { printf "%d %d\n", x + fx * w, y + fy * h }'
}

# A knob dragged with the mouse from x $1, y $2: 100 pixels over a second (knobs turn with
# vertical drags), up, or down where $3 is 5.
drag_knob() { # x, y[, step of the 20: -5 up (the default), 5 down]
    xdotool mousemove "$1" "$2"
    sleep 0.3
    xdotool mousedown 1
    for _ in $(seq 20); do
        xdotool mousemove_relative -- 0 "${3:--5}"
        sleep 0.05
    done
    xdotool mouseup 1
}

# A private dummy JACK server. Synchronous: a slow cycle on a busy machine delays the clock
# instead of dropping audio between a click and its echo.
start_jack() {
    export JACK_DEFAULT_SERVER=morvane-$name-$$ JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    spawn "$work/jackd.log" jackd --no-realtime --sync -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256
    wait_for 10 "the dummy JACK server" eval "jack_lsp >/dev/null 2>&1"
}

# jalv (or jalv.gtk3) running the plug-in as JACK client $client, its console fed from a pipe held
# open by fd 3, its output line-buffered into $jalv_log.
start_jalv() { # program, bundle folder's parent, uri, extra arguments...
    local program=$1 lv2_path=$2 uri=$3
    shift 3
    client=morvane-jalv
    jalv_log=$work/jalv.log
    rm -f "$work/jalv.in"
    mkfifo "$work/jalv.in"
    # jalv.gtk3 takes the client's name as --jack-name (its -n hides the menu bar).
    local naming=(-n "$client")
    [[ $program == jalv.gtk* ]] && naming=(--jack-name "$client")
    LV2_PATH=$lv2_path setsid stdbuf -oL -eL "$program" -x "${naming[@]}" "$@" "$uri" \
        <"$work/jalv.in" >>"$jalv_log" 2>&1 &
    jalv_pid=$!
    started+=("$jalv_pid")
    disown "$jalv_pid"
    exec 3>"$work/jalv.in"
    wait_for 20 "jalv's JACK ports" eval "jack_lsp 2>/dev/null | grep -q '^$client:audio_out_2$'"
}

# Ends the jalv start_jalv started as a user's close would (a TERM, which jalv takes as its
# window closing), so that another may start.
stop_jalv() {
    exec 3>&-
    kill -TERM "$jalv_pid" 2>/dev/null
    wait_for 10 "jalv to quit" eval '! alive "$jalv_pid"'
}

jalv_say() { echo "$*" >&3; }

# What jalv's console prints from line $1 on, with its prompts taken off.
jalv_since() { tail -n +"$1" "$jalv_log" | sed -e 's/^\(> \)*//'; }

# jalv's "controls" listing as "symbol value" lines. "help" after it ends with a known line, so
# the listing is whole when that line is there.
jalv_controls() {
    local mark=$(($(wc -l <"$jalv_log") + 1))
    jalv_say controls
    jalv_say help
    wait_for 10 "jalv's controls listing" eval "jalv_since $mark | grep -q 'SYMBOL = VALUE'"
    jalv_since "$mark" | sed -n '1,/^Commands:/p' | awk '$2 == "=" && NF == 3 { print $1, $3 }'
}

# Compares "symbol value" lines with expected "symbol value" lines: every expected symbol must be
# there with its value, to 1e-5 relative (jalv prints six decimals; a default written to fewer
# digits than the parameter has is a different sound where it is not snapped).
compare_values() { # what, actual file, expected file
    awk -v what="$1" '
        FNR == NR { got[$1] = $2; next }
        {
            if (!($1 in got)) { printf "%s: %s is missing\n", what, $1; bad = 1; next }
            d = got[$1] - $2; if (d < 0) d = -d
            tol = ($2 < 0 ? -$2 : $2) * 1e-5; if (tol < 1e-4) tol = 1e-4
            if (d > tol) { printf "%s: %s is %s, expected %s\n", what, $1, got[$1], $2; bad = 1 }
        }
        END { exit bad }' "$2" "$3" >&2
}

# The defaults table as "symbol value" lines.
defaults_table() { awk '!/^#/ && NF >= 2 { print $1, $2 }' "$here/lv2_defaults.txt"; }
