#!/usr/bin/env bash
# The LV2 bundle's window in Ardour's own GUI, on a virtual display under a window manager
# (openbox), driven by real pointer events: an edit made in the plug-in's window while its lane is
# in Write is recorded, and one made while its lane is in Touch is recorded from the grab to the
# release (the window's gestures reach Ardour through its ui:touch feature).
#   1. ardour7-lua makes a session: one track, the plug-in on it, on Ardour's dummy engine;
#   2. Ardour opens it; a Lua hook in Ardour's GUI (ardour_window_hook.lua) does what a user would
#      do with Ardour's buttons: FEEDBACK's and MIX's lanes in Write, OUTPUT's in Touch, the
#      transport rolling from the start; the plug-in's window is opened with a double click on it
#      in the mixer strip, and its FEEDBACK and OUTPUT knobs dragged up with the mouse, one after
#      the other; then stop, Save, Quit;
#   3. the saved session: each dragged knob's lane follows its drag (several values, rising); in
#      Write the plug-in's saved value is the lane's last one; in Touch the lane's drag ends before
#      the stop and the lane then goes back to its value (Ardour's Touch); MIX's lane, in Write but
#      untouched, holds its value (no jump to 0).
# Usage: ardour_lv2_window.sh PATH/TO/Morvane.lv2   (exit 77: Ardour or a tool is not installed)
# MORVANE_XVFB_DISPLAY=N runs the virtual display as :N instead of the first free number.
set -uo pipefail

name=ardour_lv2_window
source "$(dirname "$(realpath "$0")")/lv2_host_common.sh"
need ardour ardour
need Xvfb xvfb
need openbox openbox
need xdotool xdotool
need xwininfo x11-utils
need import imagemagick
[[ $# -eq 1 ]] || fail "usage: $0 PATH/TO/Morvane.lv2"
source "$here/ardour_env.sh"

# What a failure leaves to look at: the screen and what Ardour said and showed.
diagnose() {
    [[ -n ${DISPLAY:-} && -n ${xvfb_up:-} ]] || return 0
    local shot=$PWD/$name-failure.png
    import -window root "$shot" 2>/dev/null && echo "$name: the screen at the failure: $shot" >&2
    echo "$name: windows on the screen:" >&2
    xdotool search --onlyvisible --name . 2>/dev/null | while read -r w; do
        echo "  $(xdotool getwindowname "$w" 2>/dev/null) $(xdotool getwindowgeometry "$w" 2>/dev/null | tr -s '\n ' ' ')" >&2
    done
    [[ -s $work/control/status ]] && { echo "$name: what the hook in Ardour last saw:" >&2; sed 's/^/  /' "$work/control/status" >&2; }
    [[ -s $work/ardour-gui.log ]] && { echo "$name: the end of Ardour's output:" >&2; grep -v '^Ardour: \[INFO\]' "$work/ardour-gui.log" | tail -n 15 | sed 's/^/  /' >&2; }
}
fail() {
    echo "$name: FAIL: $*" >&2
    diagnose
    exit 1
}

# The lanes: the control's LV2 symbol, its lane's mode, and whether its knob is dragged.
lanes=("Feedback Write drag" "Output Touch drag" "Mix Write still")

# 1. The session, and the controls it is about: "label port symbol default" a line, as the lanes.
run_lua ardour_lv2_window.lua 60 $(printf '%s\n' "${lanes[@]}" | awk '{ print $1 }')
mapfile -t ports <"$work/out/ports.txt"
((${#ports[@]} == ${#lanes[@]})) || fail "ardour7-lua listed ${#ports[@]} of the ${#lanes[@]} controls"
watch=$(awk '{ printf "%s ", $1 }' "$work/out/ports.txt")
session_file=$work/session/window.ardour
[[ -s $session_file ]] || fail "ardour7-lua left no session file"

# Ardour's GUI as after a first run: no welcome wizard (.a7 says it ran before), the dummy engine
# started by itself (Autostart, with the settings a first run's Audio/MIDI Setup saves), and the hook in the file where Ardour's Script
# Manager keeps its callback hooks (its saved form: a Lua table whose factory is the chunk; the
# signals are a bit set, all on: the hook picks the 100 ms timer itself).
config=$XDG_CONFIG_HOME/ardour7
touch "$config/.a7"
cat >"$config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
mkdir -p "$work/control"
python3 - "$here/ardour_window_hook.lua" "$work/control" "$watch" >"$config/ui_scripts" <<'PY' || fail "could not write Ardour's ui_scripts"
import base64, sys
source = open(sys.argv[1]).read()
def q(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'
state = (f's = {{}} s["n"] = "Morvane window test" s["s"] = {q(source)} s["f"] = {q(source)} '
         f's["a"] = {{}} s["a"]["folder"] = {q(sys.argv[2])} s["a"]["watch"] = {q(sys.argv[3])} ')
b64 = lambda text: base64.b64encode(text.encode()).decode()
print(f'''<?xml version="1.0" encoding="UTF-8"?>
<UIScripts>
  <ActionScript lua="Lua 5.3">{b64("scripts = {} ")}</ActionScript>
  <ActionHooks>
    <LuaCallback lua="Lua 5.3" id="9000001" name="Morvane window test" signals="{"1" * 64}">{b64(state)}</LuaCallback>
  </ActionHooks>
</UIScripts>''')
PY

# 2. The display, the window manager and Ardour.
if [[ -n ${MORVANE_XVFB_DISPLAY:-} ]]; then
    spawn "$work/xvfb.log" Xvfb ":$MORVANE_XVFB_DISPLAY" -screen 0 1920x1200x24 -nolisten tcp
    xvfb_pid=$last_pid
    echo "$MORVANE_XVFB_DISPLAY" >"$work/display"
else
    setsid Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    started+=($!)
    disown $!
fi
wait_for 20 "the virtual display" test -s "$work/display"
export DISPLAY=:$(head -n 1 "$work/display")
# Another server on a display number asked for would answer too.
wait_for 20 "the virtual display to answer" eval 'alive "$xvfb_pid" && xwininfo -root >/dev/null 2>&1'
alive "$xvfb_pid" || fail "Xvfb did not start: $(tail -n 1 "$work/xvfb.log")"
xvfb_up=1
spawn "$work/openbox.log" openbox --sm-disable
wait_for 20 "the window manager" eval "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"

spawn "$work/ardour-gui.log" ardour --no-splash --no-announcements "$session_file"
ardour_pid=$last_pid

status() { awk -v key="$1" '$1 == key { print $2 }' "$work/control/status" 2>/dev/null; }
number() { local value; value=$(status "$1"); echo "${value:-0}"; }
# Hands one command to the hook, numbered, and waits for it to take it.
told=0
tell() {
    told=$((told + 1))
    echo "$told $*" >"$work/control/command.new" && mv "$work/control/command.new" "$work/control/command"
    wait_for 10 "Ardour's hook to take \"$*\"" eval '[[ $(status last) == "$told" ]]'
    [[ -z $(status failure) ]] || fail "Ardour's hook: $(grep '^failure ' "$work/control/status" | cut -d' ' -f2-)"
}
ardour_up() { alive "$ardour_pid" || fail "Ardour quit: $(grep -v '^Ardour: \[INFO\]' "$work/ardour-gui.log" | tail -n 3)"; }
wait_for 60 "Ardour to open the session and run the hook" eval 'ardour_up; [[ $(status plugin) == 1 ]]'
top=""
find_top() { top=$(xdotool search --onlyvisible --name '^window - Ardour' 2>/dev/null | head -n 1); [[ -n $top ]]; }
wait_for 20 "Ardour's window \"window - Ardour\"" find_top
echo "Ardour opened the session"

# The plug-in's entry in the strip's processor box: the only wide bar of the theme's dark red for
# plug-ins before the fader (the track's own colour is set grey for this). Prints "x y".
plugin_entry() {
    import -window root -depth 8 ppm:- 2>/dev/null | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace(): pos += 1
    end = pos
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[pos:end]); pos = end
pos += 1
width, height = int(fields[1]), int(fields[2])
pixels = data[pos:]
hits = []
for y in range(height):
    row = pixels[3 * width * y:3 * width * (y + 1)]
    run = 0
    for x in range(width):
        r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
        if 70 <= r <= 170 and r - max(g, b) >= 25:
            run += 1
            continue
        if run >= 40:
            hits.append((x - run // 2, y))
        run = 0
if hits:
    xs, ys = sorted(h[0] for h in hits), sorted(h[1] for h in hits)
    print(xs[len(xs) // 2], ys[len(ys) // 2])'
}

tell mixer
entry=""
wait_for 15 "the plug-in's entry in the mixer strip" eval 'entry=$(plugin_entry); [[ -n $entry ]]'
read -r ex ey <<<"$entry"
editor_top=""
find_editor() { editor_top=$(xdotool search --onlyvisible --name 'Morvane.*LV2' 2>/dev/null | head -n 1); [[ -n $editor_top ]]; }
for attempt in 1 2 3; do
    xdotool mousemove "$ex" "$ey" click --repeat 2 --delay 100 1
    within 5 find_editor && break
    echo "a double click at $ex,$ey opened no plug-in window; again"
done
[[ -n $editor_top ]] || fail "a double click on the plug-in in the mixer strip (at $ex,$ey) opened no window for it"
# The plug-in's own window inside Ardour's for it (lv2_host_common.sh).
window=""
wait_for 15 "the plug-in's window inside Ardour's" eval 'window=$(embedded_window "$editor_top"); [[ -n $window ]]'
read -r plugin width height _ <<<"$window"
echo "Ardour's window \"$(xdotool getwindowname "$editor_top")\" holds the plug-in's at ${width} x ${height}"
# The editor paints once it is on the screen; a pointer before that finds no knob (the drag below
# is tried again if it does).
wait_for 10 "the plug-in's window to be shown" eval 'xwininfo -id "$plugin" | grep -q IsViewable'
sleep 0.5

# 3. The lanes in their modes, the transport rolling, then the drags, each knob up by 100 pixels
# over a second, tried again when Ardour did not see it.
for i in "${!lanes[@]}"; do
    read -r _ mode _ <<<"${lanes[i]}"
    read -r label _ <<<"${ports[i]}"
    tell lanes "$mode" "$label"
done
tell roll
wait_for 10 "the transport to roll" eval '[[ $(status rolling) == 1 ]]'
start_sample=$(status sample)
wait_for 10 "half a second of rolling" eval '(( $(number sample) > start_sample + 24000 ))'
for i in "${!lanes[@]}"; do
    read -r _ mode action <<<"${lanes[i]}"
    read -r label _ _ default <<<"${ports[i]}"
    [[ $action == drag ]] || continue
    read -r kx ky <<<"$(knob_position "$plugin" "$width" "$height" "$label")"
    moved=""
    for attempt in 1 2 3; do
        drag_knob "$kx" "$ky"
        within 2 eval 'awk -v a="$(status "peak.$label")" -v b="$default" "BEGIN { exit !(a > b + 1) }"' && moved=1 && break
        echo "drag $attempt on $label at $kx,$ky moved nothing in Ardour; again"
    done
    # In Touch, Ardour takes a value from the window only between its touch and its release.
    [[ -n $moved ]] || fail "three drags on $label in the plug-in's window (at $kx,$ky) left Ardour's $label, its lane in $mode, at $default"
    echo "the drag took Ardour's $label from $default up to $(status "peak.$label")"
done
# Rolling on after the last release: a lane in Touch that is never let go would go on recording.
sleep 0.7
tell stop
wait_for 10 "the transport to stop" eval '[[ $(status rolling) == 0 ]]'
first_label=${ports[0]%% *}
wait_for 10 "the written pass in the lanes" eval '(( $(number "events.$first_label") > 0 ))'
touch "$work/control/before-save"
tell save
wait_for 15 "Ardour to save the session" eval '(( $(number saves) > 0 )) && [[ $session_file -nt $work/control/before-save ]]'
# Ardour may be gone before the hook's next report.
echo "$((told + 1)) quit" >"$work/control/command"
wait_for 30 "Ardour to quit" eval '! alive "$ardour_pid"'

# 4. What the session file holds.
python3 - "$session_file" "$work/out/ports.txt" "${lanes[@]}" <<'PY' || fail "the saved session does not hold the edits as they were made"
import sys
import xml.etree.ElementTree as ET
path, ports_path, lanes = sys.argv[1], sys.argv[2], [l.split() for l in sys.argv[3:]]
ports = [l.split() for l in open(ports_path).read().splitlines()]
root = ET.parse(path).getroot()
plugin = next(p for p in root.iter("Processor") if p.get("type") == "lv2")
saved = {p.get("symbol"): float(p.get("value")) for p in plugin.iter("Port")}
# A lane's events as (time, value); times carry their domain's letter ("b" beats, "a" audio).
def lane(port):
    for alist in plugin.iter("AutomationList"):
        if alist.get("automation-id") == f"parameter-{port}":
            events = alist.find("events")
            text = events.text if events is not None and events.text else ""
            return alist.get("state"), [(int(t[1:]), float(v)) for t, v in (l.split() for l in text.strip().splitlines())]
    return None, []
written = {symbol: lane(port) for (_, port, symbol, _), (_, mode, _) in zip(ports, lanes)}
# The transport's stop: where the lanes in Write end.
stop = max([written[symbol][1][-1][0] for (_, _, symbol, _), (_, mode, _) in zip(ports, lanes)
            if mode == "Write" and written[symbol][1]] or [0])
bad = []
for (label, port, symbol, default), (_, mode, action) in zip(ports, lanes):
    state, events = written[symbol]
    default, value = float(default), saved.get(symbol, float("nan"))
    print(f"{label}'s lane, in {mode}, {'dragged' if action == 'drag' else 'untouched'} (saved as {state}): "
          f"{len(events)} events, values {sorted(set(round(v, 4) for _, v in events))}; saved value {value}")
    if action != "drag":
        if not events:
            bad.append(f"{label}'s lane in {mode} recorded nothing while the transport rolled")
        elif any(abs(v - default) > 1e-4 for v in [v for _, v in events] + [value]):
            bad.append(f"{label}'s lane, untouched, moved off its value {default}")
        continue
    # What the drag wrote: in Write the whole pass, at the default until the grab; in Touch only
    # from the grab to the release, after which Ardour goes back to what the lane held before
    # (the default here) for the rest of the pass. A drag tried again is another stretch.
    stretches, current = [], []
    for i, (_, v) in enumerate(events):
        if abs(v - default) > 1e-4:
            current.append(i)
        elif current:
            stretches.append(current)
            current = []
    if current:
        stretches.append(current)
    if not stretches or len(set(round(events[i][1], 4) for i in stretches[0])) < 3:
        bad.append(f"{label}'s lane in {mode} holds no stretch of values off its default: the drag was not recorded")
        continue
    for stretch in stretches:
        drag = [events[i][1] for i in stretch]
        if any(b < a - 1e-4 for a, b in zip(drag, drag[1:])) or drag[-1] <= default + 1:
            bad.append(f"{label}'s lane does not rise with the drag up from {default}: {drag}")
    if mode == "Write":
        if len(stretches) > 1:
            bad.append(f"{label}'s lane in Write goes back to {default} between drags")
        if abs(value - events[-1][1]) > 1e-3 * max(1, abs(events[-1][1])):
            bad.append(f"the plug-in's saved {symbol} is {value}, its lane's last value {events[-1][1]}")
    if mode == "Touch":
        released = events[stretches[-1][-1]][0]
        print(f"{label}: the touch ends at {released}, the transport stopped at {stop}")
        if released >= stop:
            bad.append(f"{label}'s lane in Touch is written on to the stop, as if the knob was never let go")
        if abs(value - default) > 1e-4:
            bad.append(f"{label} is saved at {value}: in Touch it goes back to its lane's {default} after the release")
for problem in bad:
    print("ardour_lv2_window: " + problem, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
echo "$name: ok: the drags in the plug-in's window are recorded in the lanes in Write and Touch, and the untouched lane holds its value"
