#!/usr/bin/python3
"""The standalone app through the accessibility bus alone, as a screen reader meets it: the
application and its window, every knob and button with its name and role, FEEDBACK's value and
text read and set, SYNC pressed, the focus moved with Tab (real X key presses), and the PRESETS
menu with its Save As dialog and name field, and the equaliser display's handles read, set and
moved from the keyboard.

Usage (inside session.sh on): standalone.py PATH/TO/Morvane"""

import re
import signal
import sys
import time

from atspi_client import (Events, applications, children, click_background, do_action, find, press, start, state,
                          value_text, wait_for, walk, x_window)
import pyatspi

# The window's controls as a screen reader lists them: name and role.
KNOBS = ["Wow", "Wide", "Noise", "Drive", "Delay", "Feedback", "Pong", "Random", "Mix", "Output", "Low cut",
         "High cut", "Band 1 gain", "Band 1 frequency", "Band 1 Q"]
TOGGLES = ["Freeze", "Sync", "Power", "Band 1 on", "EQ on"]
BUTTONS = ["Tap tempo", "Previous preset", "Next preset"]
CONTROLS = [(n, "slider") for n in KNOBS] + [(n, "toggle button") for n in TOGGLES] + \
           [(n, "push button") for n in BUTTONS] + [("Presets", "push button menu"), ("Peak EQ, band 1", "label")]

# Tab from the window visits the header, then the upper panel column by column: the left one top to
# bottom, then the centre.
TAB_ORDER = ["Previous preset", "Presets", "Next preset", "Power", "Wow", "Wide", "Noise", "Drive", "Sync"]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main(app_path):
    began = time.monotonic()
    app_process = start([app_path])
    try:
        app = wait_for("Morvane on the accessibility bus", lambda: applications(), 20)[0]
        print(f"registered after {time.monotonic() - began:.1f} s")
        check(app.getRoleName() == "application", f"application role: {app.getRoleName()}")

        frame = wait_for("its window", lambda: [w for w in children(app) if w.getRoleName() == "frame"], 10)[0]
        check(frame.name == "Morvane", f"window name {frame.name!r}")
        extents = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(extents.width >= 900 and extents.height >= 600, f"window extents {extents}")

        # Every control, by name and role.
        def listed():
            return {(n.name, n.getRoleName()) for n in walk(frame)}
        present = wait_for("the window's controls", lambda: (lambda s: s if all(c in s for c in CONTROLS) else None)(listed()))
        missing = [c for c in CONTROLS if c not in present]
        check(not missing, f"controls missing: {missing}")
        print(f"{len(CONTROLS)} controls listed with their roles")

        # The equaliser display holds its layers and its handles, each a slider that says what it
        # sets and its value; a peak's press selects it.
        display = find(frame, "Equaliser display", "panel")
        inside = {n.name: n for n in walk(display)}
        for name in ("Equaliser bands", "Band 1", "Band 2", "Band 3", "Low cut", "High cut"):
            check(name in inside and inside[name].getRoleName() == "slider",
                  f"the equaliser display lacks a {name} slider: {sorted(inside)}")
        peak = inside["Band 2"]
        check(re.fullmatch(r"\d+ Hz, -?\d+\.\d+ dB", value_text(peak)), f"Band 2 says {value_text(peak)!r}")
        low_cut = inside["Low cut"]
        check(re.fullmatch(r"\d+ Hz", value_text(low_cut)), f"the low cut handle says {value_text(low_cut)!r}")
        # Its value set through the bus moves the cut, and the LOW CUT knob follows.
        low_cut.queryValue().currentValue = 150.0
        wait_for("the low cut at 150 Hz", lambda: value_text(low_cut) == "150 Hz"
                 and value_text(find(frame, "Low cut", "slider")) == "150 Hz")
        do_action(peak, "click")
        wait_for("Band 2 selected", lambda: state(peak, pyatspi.STATE_SELECTED))
        check(not state(inside["Band 1"], pyatspi.STATE_SELECTED), "two peaks selected")
        # The shared band knobs and the PEAK EQ heading name the band they now edit.
        wait_for("the band knobs on band 2", lambda: find(frame, "Band 2 gain", "slider") and find(frame, "Peak EQ, band 2", "label"))
        check(find(frame, "Drive", "slider").description == "Curve: DRIVE", "DRIVE does not say its curve")
        print(f"equaliser display: its layers and handles, Band 2 ({value_text(peak)}) selected through Action, "
              f"the low cut set to {value_text(low_cut)} through Value")

        feedback = find(frame, "Feedback", "slider")
        value = feedback.queryValue()
        text = value_text(feedback)
        check(re.fullmatch(r"\d+(\.\d+)? %", text), f"FEEDBACK's text {text!r}")
        check(abs(float(text.split()[0]) - value.currentValue) < 0.051, f"text {text} against {value.currentValue}")
        check(value.minimumValue == 0.0 and value.maximumValue == 120.0, f"range {value.minimumValue}..{value.maximumValue}")
        before = value.currentValue
        print(f"FEEDBACK reads {value.currentValue} ({text})")

        # A value set through the bus is an edit: the PRESETS menu then offers to undo it.
        value.currentValue = 60.0
        wait_for("FEEDBACK at 60", lambda: feedback.queryValue().currentValue == 60.0 and value_text(feedback) == "60.0 %")
        print("FEEDBACK set to 60.0 % through Value")

        # SYNC through its action: it becomes checked, and DELAY reads a note division.
        sync = find(frame, "Sync", "toggle button")
        delay = find(frame, "Delay", "slider")
        was_checked = state(sync, pyatspi.STATE_CHECKED)
        do_action(sync, "click")
        wait_for("SYNC toggled", lambda: state(sync, pyatspi.STATE_CHECKED) != was_checked)
        if not was_checked:
            wait_for("DELAY in note divisions", lambda: re.fullmatch(r"1/\d+\.?T?|1/1", value_text(delay)) or "/" in value_text(delay))
        print(f"SYNC pressed through Action; DELAY reads {value_text(delay)!r}")

        # Tab moves the focus in reading order, and each move is an event.
        events = Events("object:state-changed:focused")
        window = x_window()
        click_background(frame, window)
        press(*["Tab"] * len(TAB_ORDER))
        gained = lambda: [name for (_, name, on) in events.seen if on == 1 and name in TAB_ORDER]
        wait_for("focus events for each Tab", lambda: len(gained()) >= len(TAB_ORDER))
        check(gained()[: len(TAB_ORDER)] == TAB_ORDER, f"focus went {gained()}")
        events.close()
        check(state(find(frame, "Sync", "toggle button"), pyatspi.STATE_FOCUSED), "SYNC does not say it is focused")
        print(f"Tab moved the focus: {' > '.join(TAB_ORDER)}")

        # PRESETS opens its menu as a window of its own; Undo names the edit made through Value.
        presets = [n for n in walk(frame) if n.name.startswith("Presets") and n.getRoleName() == "push button menu"][0]
        do_action(presets, "click")
        menu = wait_for("the PRESETS menu", lambda: [w for w in children(app) if find(w, "Save As…", "menu item")], 10)[0]
        entries = [n.name for n in walk(menu) if n.getRoleName() == "menu item"]
        check("Save" in entries and "Save As…" in entries, f"menu entries {entries}")
        check(any(e.startswith("Undo ") for e in entries), f"no undo step for the edit: {entries}")
        print(f"PRESETS menu: {len(entries)} entries, including {[e for e in entries if e.startswith('Undo')][0]!r}")

        do_action(find(menu, "Save As…", "menu item"), "click")
        dialog = wait_for("the Save As dialog",
                          lambda: [w for w in children(app) if w.getRoleName() == "dialog" and find(w, "Save")], 10)[0]
        field = wait_for("the name field", lambda: [n for n in walk(dialog) if n.getRoleName() == "entry"])[0]
        text_of = lambda: field.queryText().getText(0, -1)
        print(f"Save As dialog {dialog.name!r}, name field holds {text_of()!r}")
        field.queryEditableText().setTextContents("Through the bus")
        wait_for("the typed name", lambda: text_of() == "Through the bus")
        do_action(find(dialog, "Cancel", "push button"), "click")
        wait_for("the dialog closing", lambda: not [w for w in children(app) if w.getRoleName() == "dialog"])
        print("name field set through EditableText; dialog cancelled")

        # Each edit through the bus is one undo step: Ctrl+Z undoes SYNC's press, and the next one
        # FEEDBACK's value.
        click_background(frame, window)
        press("ctrl+z")
        wait_for("SYNC back after one undo", lambda: state(sync, pyatspi.STATE_CHECKED) == was_checked)
        check(feedback.queryValue().currentValue == 60.0, "one undo took back more than SYNC")
        press("ctrl+z")
        wait_for("FEEDBACK back after the next", lambda: feedback.queryValue().currentValue == before)
        print(f"two undo steps brought SYNC back, then FEEDBACK to {before}")

        # The pad has the keyboard in the display's place: focused, it says the band it moves, and
        # an arrow key moves the band and says its new value.
        pad = inside["Equaliser bands"]
        events = Events("object:state-changed:focused", "object:property-change:accessible-value")
        pad.queryComponent().grabFocus()
        wait_for("the pad focused", lambda: state(pad, pyatspi.STATE_FOCUSED))
        said = value_text(pad)
        check(re.fullmatch(r"Band 2, \d+ Hz, -?\d+\.\d+ dB", said), f"the focused pad says {said!r}")
        press("Up")
        wait_for("Band 2's new gain spoken", lambda: any(e[0] == "object:property-change:accessible-value"
                                                          and e[1] == "Equaliser bands" for e in events.seen))
        check(value_text(pad) != said and value_text(pad).startswith("Band 2, "), f"after Up it says {value_text(pad)!r}")
        check(value_text(pad).split(", ", 1)[1] == value_text(peak), "the pad and the Band 2 handle disagree")
        events.close()
        print(f"the focused pad said {said!r}, after Up {value_text(pad)!r}")

        # Enter opens a knob's value box and Enter takes it: the knob has the focus again, says so
        # in its states (a screen reader presents nothing that does not), and the focus event is
        # its own.
        events = Events("object:state-changed:focused", "focus:")
        feedback.queryComponent().grabFocus()
        wait_for("FEEDBACK focused", lambda: state(feedback, pyatspi.STATE_FOCUSED))
        press("Return")
        wait_for("the value entry focused", lambda: ("focus:", "Feedback value", 0) in events.seen)
        del events.seen[:]
        press("Return")
        wait_for("FEEDBACK focused again", lambda: ("focus:", "Feedback", 0) in events.seen)
        check(state(feedback, pyatspi.STATE_FOCUSED), "FEEDBACK does not say it is focused after its value entry")
        events.close()
        print("Enter, Enter on FEEDBACK: the focus is back on the knob, and it says so")
    finally:
        if app_process.poll() is None:
            app_process.send_signal(signal.SIGINT)
            try:
                app_process.wait(10)
            except Exception:
                app_process.kill()
        output = app_process.stdout.read()
        if output.strip():
            print("app said:\n" + output)
    print("passed")


if __name__ == "__main__":
    main(sys.argv[1])
