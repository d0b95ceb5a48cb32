#!/usr/bin/env bash
# The LV2 bundle's window in Ardour's own GUI, on a virtual display under a window manager
# (openbox), driven by real pointer events: an edit made in the plug-in's window while its lane is
# in Write is recorded.
#   1. ardour7-lua makes a session: one track, the plug-in on it, on Ardour's dummy engine;
#   2. Ardour opens it; a Lua hook in Ardour's GUI (ardour_window_hook.lua) does what a user would
#      do with Ardour's buttons: FEEDBACK's and MIX's lanes in Write, the transport rolling from the
#      start; the plug-in's window is opened with a double click on it in the mixer strip, and its
#      FEEDBACK knob dragged up with the mouse; then stop, Save, Quit;
#   3. the saved session: FEEDBACK's lane follows the drag (several values, rising), the plug-in's
#      saved value is the lane's last one, and MIX's lane, in Write but untouched, holds its value
#      (no jump to 0).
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

# 1. The session, and the controls it is about.
run_lua ardour_lv2_window.lua 60 Feedback Mix
read -r dragged dragged_port dragged_symbol _ <<<"$(sed -n 1p "$work/out/ports.txt")"
read -r untouched untouched_port untouched_symbol untouched_default <<<"$(sed -n 2p "$work/out/ports.txt")"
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
python3 - "$here/ardour_window_hook.lua" "$work/control" "$dragged" >"$config/ui_scripts" <<'PY' || fail "could not write Ardour's ui_scripts"
import base64, sys
source = open(sys.argv[1]).read()
def q(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'
state = (f's = {{}} s["n"] = "Morvane window test" s["s"] = {q(source)} s["f"] = {q(source)} '
         f's["a"] = {{}} s["a"]["folder"] = {q(sys.argv[2])} s["a"]["watch"] = {q(sys.argv[3].replace("_", " "))} ')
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
wait_for 60 "Ardour to open the session and run the hook" eval 'ardour_up; [[ $(status session) == 1 && -n $(status value) ]]'
top=""
find_top() { top=$(xdotool search --onlyvisible --name '^window - Ardour' 2>/dev/null | head -n 1); [[ -n $top ]]; }
wait_for 20 "Ardour's window \"window - Ardour\"" find_top
before=$(status value)
echo "Ardour opened the session: $dragged is $before"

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

# 3. The lanes in Write, the transport rolling, then the drag: FEEDBACK's knob up by 100 pixels over
# a second, tried again when Ardour did not see it.
tell write "$dragged" "$untouched"
wait_for 10 "the transport to roll" eval '[[ $(status rolling) == 1 ]]'
start_sample=$(status sample)
wait_for 10 "half a second of rolling" eval '(( $(number sample) > start_sample + 24000 ))'
read -r fx fy <<<"$(feedback_knob "$plugin" "$width" "$height")"
moved=""
for attempt in 1 2 3; do
    drag_up "$fx" "$fy"
    within 2 eval 'awk -v a="$(status value)" -v b="$before" "BEGIN { exit !(a > b + 1) }"' && moved=1 && break
    echo "drag $attempt on $dragged at $fx,$fy moved nothing in Ardour; again"
done
[[ -n $moved ]] || fail "three drags on $dragged in the plug-in's window (at $fx,$fy) left Ardour's $dragged at $before"
echo "the drag took Ardour's $dragged from $before to $(status value)"
sleep 0.5
tell stop
wait_for 10 "the transport to stop" eval '[[ $(status rolling) == 0 ]]'
wait_for 10 "the written pass in $dragged's lane" eval '(( $(number events) > 0 ))'
touch "$work/control/before-save"
tell save
wait_for 15 "Ardour to save the session" eval '(( $(number saves) > 0 )) && [[ $session_file -nt $work/control/before-save ]]'
# Ardour may be gone before the hook's next report.
echo "$((told + 1)) quit" >"$work/control/command"
wait_for 30 "Ardour to quit" eval '! alive "$ardour_pid"'

# 4. What the session file holds.
python3 - "$session_file" "$dragged" "$dragged_port" "$dragged_symbol" "$untouched" "$untouched_port" "$untouched_symbol" "$untouched_default" "$before" <<'PY' || fail "the saved session does not hold the edit as it was made"
import sys
import xml.etree.ElementTree as ET
path, dragged, dragged_port, dragged_symbol, untouched, untouched_port, untouched_symbol, default, before = sys.argv[1:]
root = ET.parse(path).getroot()
plugin = next(p for p in root.iter("Processor") if p.get("type") == "lv2")
saved = {p.get("symbol"): float(p.get("value")) for p in plugin.iter("Port")}
def lane(port):
    for alist in plugin.iter("AutomationList"):
        if alist.get("automation-id") == f"parameter-{port}":
            events = alist.find("events")
            text = events.text if events is not None and events.text else ""
            return alist.get("state"), [float(line.split()[1]) for line in text.strip().splitlines()]
    return None, []
bad = []
state, values = lane(dragged_port)
distinct = sorted(set(round(v, 4) for v in values))
print(f"{dragged}'s lane ({state}): {len(values)} events, {len(distinct)} distinct values, "
      f"from {values[0] if values else None} to {values[-1] if values else None}; saved value {saved.get(dragged_symbol)}")
if len(distinct) < 3:
    bad.append(f"{dragged}'s lane holds {len(distinct)} distinct value(s) {distinct}: the drag was not recorded")
elif values[-1] <= float(before) + 1:
    bad.append(f"{dragged}'s lane ends at {values[-1]}, not above {before} where the drag up started")
elif any(b < a - 1e-4 for a, b in zip(values, values[1:])):
    bad.append(f"{dragged}'s lane goes down on the way of a drag up: {values}")
if values and abs(saved.get(dragged_symbol, float("nan")) - values[-1]) > 1e-3 * max(1, abs(values[-1])):
    bad.append(f"the plug-in's saved {dragged_symbol} is {saved.get(dragged_symbol)}, the lane's last value {values[-1]}")
state, values = lane(untouched_port)
print(f"{untouched}'s lane ({state}), in Write untouched: {len(values)} events, values {sorted(set(values))}; "
      f"saved value {saved.get(untouched_symbol)}")
if not values:
    bad.append(f"{untouched}'s lane in Write recorded nothing while the transport rolled")
elif any(abs(v - float(default)) > 1e-4 for v in values + [saved.get(untouched_symbol, float("nan"))]):
    bad.append(f"{untouched}'s lane, untouched, moved off its value {default}: lane {sorted(set(values))}, "
               f"saved {saved.get(untouched_symbol)}")
for problem in bad:
    print("ardour_lv2_window: " + problem, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
echo "$name: ok: the drag in the plug-in's window is recorded in the lane in Write, and the untouched lane holds its value"
