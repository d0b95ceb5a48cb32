#!/usr/bin/env python3
"""Drives Audacity (already running, mod-script-pipe enabled) through its scripting pipe and X
input, for audacity_lv2.sh. Prints what it finds and exits with the number of failed checks.

Usage: audacity_lv2.py WORK_DIR URI RENDERER SCRIPTED_SETTINGS AUDACITY_PID
SCRIPTED_SETTINGS: the renderer's --set arguments that the user preset "Scripted" holds."""
import json
import math
import os
import pathlib
import re
import subprocess
import sys
import time

from audacity_pipe import Pipe
from wav import channel, read_float_wav

work, uri, renderer, scripted = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4].split()
failures = []


def fail(message):
    print(f"audacity_lv2: FAIL: {message}", file=sys.stderr)
    failures.append(message)


def note(message):
    print(f"audacity_lv2: {message}")


def command(pipe, text, seconds=60):
    ok, answer = pipe.send(text, seconds)
    if not ok:
        raise RuntimeError(f"Audacity failed {text!r}: {answer.strip()[:300]}")
    return answer


def x(*args, check=True):
    return subprocess.run(args, capture_output=True, text=True, timeout=20, check=check).stdout


def running(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def wait(what, seconds, condition):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise TimeoutError(f"timed out after {seconds} s waiting for {what}")


audacity = int(sys.argv[5])
pipe = Pipe(60, audacity)

# The scan: Audacity registers every LV2 plug-in it finds at start, valid or not.
registry = (work / "home/.config/audacity/pluginregistry.cfg").read_text(errors="replace")
entry = next((section for section in registry.split("\n[") if f"Path={uri}\n" in section), None)
if entry is None:
    fail("Audacity's scan did not register the plug-in")
elif "\nValid=1" not in entry or "\nEnabled=1" not in entry:
    fail("Audacity's scan registered the plug-in as not valid or not enabled:\n" + entry)
else:
    note("the scan found Morvane valid and enabled")

# Its parameters as scripting lists them, next to a reference LV2 plug-in Debian ships (Ardour's
# ACE Delay, with control ports of its own), to tell this Audacity's limits from ours.
commands = json.loads(command(pipe, "GetInfo: Type=Commands Format=JSON"))
by_id = {c["id"]: c for c in commands}
defaults = [line.split(None, 2) for line in (pathlib.Path(__file__).parent / "lv2_defaults.txt").read_text().splitlines()
            if line.strip() and not line.startswith("#")]
if "Morvane" not in by_id:
    fail("GetInfo: Type=Commands does not list Morvane")
else:
    keys = {p["key"] for p in by_id["Morvane"]["params"]}
    wanted = {symbol: {symbol, name.replace(" ", "_"), name} for symbol, _, name in defaults}
    missing = [symbol for symbol, forms in wanted.items() if not keys & forms]
    reference = by_id.get("AceDelay", {}).get("params")
    if not missing:
        note(f"GetInfo lists Morvane's thirty parameters")
    elif reference == []:
        note(f"GetInfo lists {len(keys)} Morvane parameter(s) ({sorted(keys)}), and none for ACE Delay either: "
             "this Audacity lists no parameters of any LV2 effect to scripting, so that cannot be checked here")
    else:
        fail(f"GetInfo lists Morvane without {missing} (its keys: {sorted(keys)}; ACE Delay's: {reference})")

click = work / "click.wav"


def load_click():
    command(pipe, "SelectAll:")
    command(pipe, "RemoveTracks:")
    command(pipe, f"Import2: Filename={click}")
    command(pipe, "SelectAll:")


# The plug-in's window in the effect dialog, opened from the Effect menu as a user would. The menu
# is walked from its end: what follows Morvane there is known from the menu listing.
load_click()
menus = [line for line in command(pipe, "GetInfo: Type=Menus Format=Brief").splitlines() if line.strip()]
entries = [(int(m.group(1)), m.group(2)) for m in (re.match(r'\s*(\d+)\s+\d+\s+"(.*?)"', l) for l in menus) if m]
start = next(i for i, (depth, label) in enumerate(entries) if depth == 0 and label == "Effect")
end = next((i for i in range(start + 1, len(entries)) if entries[i][0] == 0), len(entries))
top = [label for depth, label in entries[start + 1:end] if depth == 1 and label != "----"]
if "Morvane..." not in top:
    fail(f"the Effect menu has no entry \"Morvane...\" ({top})")
else:
    ups = len(top) - 1 - top.index("Morvane...")
    main = wait("Audacity's main window", 20,
                lambda: x("xdotool", "search", "--onlyvisible", "--name", "^click$", check=False).split())[0]
    x("xdotool", "windowfocus", "--sync", main, check=False)
    x("xdotool", "key", "--clearmodifiers", "alt+c")
    time.sleep(1.0)
    x("xdotool", "key", "End", *(["Up"] * ups), "Return")
    dialog = wait("the effect dialog \"Morvane\"", 30,
                  lambda: x("xdotool", "search", "--onlyvisible", "--name", "^Morvane$", check=False).split())[0]
    time.sleep(2.0)  # the dialog builds its contents after it maps
    tree = x("xwininfo", "-tree", "-id", dialog)
    sizes = [tuple(map(int, m.groups())) for m in re.finditer(r"\)\s+(\d+)x(\d+)[+-]", tree)]
    geometry = re.search(r"(\d+)x(\d+)[+-]\d+[+-]\d+\s", x("xwininfo", "-id", dialog))
    x("import", "-window", dialog, str(work / "dialog.png"), check=False)
    # Audacity embeds the GTK 3 UI natively. Where it does not, the loader's log tells whether it
    # chose the X11 UI instead and looked for suil's X11-in-GTK3 module, which this Audacity
    # looks for in a folder that does not exist.
    wrapper = "libsuil_x11_in_gtk3.so"
    tried = sorted({m.group(1) for log in work.glob("loader*") for m in re.finditer(r"file=(\S*" + re.escape(wrapper) + r")", log.read_text(errors="replace"))})
    if any(w >= 400 and h >= 250 for w, h in sizes):
        note(f"the effect dialog embeds the plug-in's window (children {sizes})")
    elif tried and not any(os.path.exists(path) for path in tried):
        fail(f"the effect dialog shows Audacity's generic controls: Audacity chose the X11 UI and tried to "
             f"load suil's {wrapper} as {', '.join(tried)}, which does not exist, instead of the GTK 3 UI")
    else:
        fail(f"the effect dialog ({geometry.group(0).strip() if geometry else '?'}) holds no window of the "
             f"plug-in's own (child windows {sizes}): Audacity shows its generic controls instead")
    # Escape closes the dialog where Audacity has the keyboard; the plug-in's window takes it
    # once it is shown (its own keys), and then the dialog closes as a user closes it there,
    # through the window manager.
    closed = lambda: not x("xdotool", "search", "--onlyvisible", "--name", "^Morvane$", check=False).split()
    x("xdotool", "key", "--window", dialog, "Escape", check=False)
    try:
        wait("the effect dialog to close", 5, closed)
    except TimeoutError:
        note("Escape went to the plug-in's window; the dialog is closed through the window manager")
        x("xdotool", "windowclose", dialog, check=False)
        try:
            wait("the effect dialog to close", 10, closed)
        except TimeoutError:
            fail("the effect dialog does not close")
    time.sleep(1.0)
    if not running(audacity):
        raise RuntimeError("Audacity quit when the effect dialog closed")

# Renders: what Audacity makes of the click through the plug-in, against the renderer with the same
# settings. The factory preset comes first: it keeps the mix the effect had, the default then, as
# the renderer starts from the default.
cases = [
    ("the factory preset Clean Slapback", 'Use_Preset="Factory Preset:Clean Slapback"', ["--preset", "Clean Slapback"]),
    ("the scripted settings " + " ".join(scripted), 'Use_Preset="User Preset:Scripted"',
     [arg for setting in scripted for arg in ("--set", setting)]),
]
for index, (what, use, render_args) in enumerate(cases):
    ours, theirs = work / f"audacity{index}.wav", work / f"render{index}.wav"
    load_click()
    command(pipe, f"Morvane: {use}")
    command(pipe, f"Export2: Filename={ours} NumChannels=2")
    subprocess.run([renderer, str(click), str(theirs), *render_args], check=True, capture_output=True, timeout=60)
    a_channels, _, a = read_float_wav(ours)
    r_channels, _, r = read_float_wav(theirs)
    for c in range(2):
        got, want = channel(a, a_channels, c), channel(r, r_channels, c)
        n = min(len(got), len(want))
        dry = 4800  # where the click is, heard or not (a mix of 100 % leaves it out)
        echo_want = max(range(dry + 960, n), key=lambda i: abs(want[i]))
        echo_got = max(range(dry + 960, n), key=lambda i: abs(got[i]))
        level = 20 * math.log10(max(abs(got[echo_got]), 1e-12) / max(abs(want[echo_want]), 1e-12))
        worst = max(abs(got[i] - want[i]) for i in range(n))
        note(f"{what}, channel {c + 1}: echo {1000 * (echo_got - dry) / 48000:.2f} ms after the click in Audacity, "
             f"{1000 * (echo_want - dry) / 48000:.2f} ms in the renderer, {level:+.3f} dB; largest difference {worst:.2e}")
        # Audacity hands the plug-in blocks of its own size. With settings that stay put the engine
        # does not depend on how the audio is cut into blocks beyond float rounding: the echo lands
        # on the same sample at the same level (0.1 dB), and no sample is off by more than 1e-4
        # (-80 dBFS, a thousandth of the echo); a setting that did not arrive moves them further.
        if abs(echo_got - echo_want) > 1 or abs(level) > 0.1:
            fail(f"{what}, channel {c + 1}: Audacity's echo is not the renderer's")
        elif worst > 1e-4:
            fail(f"{what}, channel {c + 1}: Audacity's render differs from the renderer's by up to {worst:.2e}")

sys.exit(min(len(failures), 100))
