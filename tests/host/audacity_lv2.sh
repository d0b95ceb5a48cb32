#!/usr/bin/env bash
# The LV2 bundle in Audacity (Debian's 3.2, which hosts LV2 but not VST3), scripted through its
# mod-script-pipe module on a virtual display under a window manager (openbox):
#   - the plug-in scan at start finds Morvane valid;
#   - `GetInfo: Type=Commands` lists its parameters;
#   - its Effect menu entry opens the effect dialog with the plug-in's own window in it (the GTK 3
#     UI, which Audacity embeds natively: it cannot embed an X11 one, as it looks for suil's X11
#     wrapper in a folder that does not exist), and closing it leaves Audacity running;
# Where this Audacity cannot do a thing for any LV2 plug-in (scripting lists no LV2 parameters,
# not even ACE Delay's), the test says so and checks how far the plug-in got instead.
#   - applied to a click with a factory preset, and with settings the script gives it (a user
#     preset in Audacity's settings, holding every parameter as Audacity writes them), it renders
#     what the project's renderer renders for the same settings (audacity_lv2.py).
# Audacity is killed with its process group on exit; every wait is bounded.
# Usage: audacity_lv2.sh PATH/TO/Morvane.lv2 URI PATH/TO/morvane-render
set -uo pipefail

name=audacity_lv2
source "$(dirname "$(realpath "$0")")/lv2_host_common.sh"
[[ $# -eq 3 ]] || fail "usage: $0 PATH/TO/Morvane.lv2 URI PATH/TO/morvane-render"
bundle=$(realpath -e "$1") || fail "no bundle at $1"
uri=$2
renderer=$(realpath -e "$3") || fail "no renderer at $3"
need audacity audacity
need Xvfb xvfb
need openbox openbox
need xdotool xdotool
need xwininfo x11-utils
need import imagemagick
module=/usr/lib/audacity/modules/mod-script-pipe.so
[[ -e $module ]] || fail "Audacity's scripting module $module is missing"

# The pipes are named after the user, so a second Audacity of the same user would answer instead.
if ps -u "$(id -u)" -o stat=,comm= | awk '$1 !~ /^Z/ && $2 == "audacity" { found = 1 } END { exit !found }'; then
    fail "another Audacity of this user is running; its scripting pipes would be taken for this test's"
fi
rm -f "/tmp/audacity_script_pipe.to.$(id -u)" "/tmp/audacity_script_pipe.from.$(id -u)"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache
export LV2_PATH=$(dirname "$bundle"):/usr/lib/lv2
config=$XDG_CONFIG_HOME/audacity
mkdir -p "$config" "$HOME/tmp"

# Audacity loads a module only once it is enabled for the very file it finds (its time stamp too),
# and asks otherwise. No welcome or update dialog, a private folder for its temporary projects,
# and exports as 32-bit float WAV without dither, so the render is compared as the plug-in made it.
cat >"$config/audacity.cfg" <<CFG
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Update]
DefaultUpdatesChecking=0
UpdatesChecking=0
[Directories]
TempDir=$HOME/tmp
[Quality]
DitherAlgorithmChoice=None
HQDitherAlgorithmChoice=None
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
CFG

# The settings the script gives the plug-in, as a user preset the way Audacity keeps one: every
# control by its name (spaces as underscores), or Audacity refuses the whole preset.
scripted=(Delay=250 Sync=0 Mix=100 Feedback=50)
python3 - "$here/lv2_defaults.txt" "${scripted[@]}" >"$config/pluginsettings.cfg" <<'PY'
import base64, sys
rows = [l.strip().split(None, 2) for l in open(sys.argv[1]) if l.strip() and not l.startswith("#")]
values = {symbol: value for symbol, value, _ in rows}
values.update(setting.split("=", 1) for setting in sys.argv[2:])
params = {name.replace(" ", "_"): values[symbol] for symbol, _, name in rows}
params.update(Enabled="1", Free_Wheeling="0")
key = base64.b64encode(b"Effect_LV2_Morvane Audio_Morvane").decode().replace("=", "\\=")
print("pluginsettingsversion=1.0\n[pluginsettings]")
print(f"[pluginsettings/base64\\:{key}/private/UserPresets/Scripted]")
print("Parameters=" + " ".join(f'{k}="{v}"' for k, v in sorted(params.items())))
PY

# A click at 0.1 s in 1.5 s of stereo silence, 48 kHz float.
python3 - "$work/click.wav" <<'PY'
import struct, sys
rate, frames = 48000, 72000
data = bytearray(8 * frames)
struct.pack_into("<ff", data, 8 * 4800, 0.5, 0.5)
fmt = struct.pack("<HHIIHH", 3, 2, rate, 8 * rate, 8, 32)
body = b"WAVEfmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY

# A display of its own (Xvfb says which), a window manager, then Audacity.
setsid Xvfb -displayfd 5 -screen 0 1600x1200x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
disown $!
wait_for 20 "the virtual display" test -s "$work/display"
export DISPLAY=:$(head -n 1 "$work/display")
spawn "$work/openbox.log" openbox --sm-disable
wait_for 20 "the window manager" eval "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'"
# With the loader's file log: where Audacity looks for suil's wrapper modules tells whether it
# could show a plug-in's X11 window at all.
spawn "$work/audacity.log" env LD_DEBUG=files LD_DEBUG_OUTPUT="$work/loader" audacity
audacity_pid=$last_pid
wait_for 90 "Audacity's main window" eval "xdotool search --onlyvisible --name '^Audacity\$' >/dev/null 2>&1"

# In the background, so a TERM (a test timeout) reaches the exit trap at once.
PYTHONPATH=$here timeout 600 python3 -B "$here/audacity_lv2.py" "$work" "$uri" "$renderer" "${scripted[*]}" "$audacity_pid" &
started+=($!)
wait $!
status=$?
if ((status != 0)); then
    tail -n 20 "$work/audacity.log" | grep -v -e '^$' -e Gdk-CRITICAL >&2
    fail "$status check(s) failed in Audacity (status $status)"
fi
echo "$name: ok"
