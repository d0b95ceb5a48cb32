#!/usr/bin/python3
"""Orca, the desktop's screen reader (Debian's package), run headless against the standalone app:
when Tab brings the focus to the FEEDBACK knob Orca presents its name and value, and after an
arrow key its new value; after Enter on its value box and Enter again the knob and the next Tab
stop. Orca's debug output records what it would speak; there is no speech
synthesiser, so it speaks to nobody.

Usage (inside session.sh on): orca.py PATH/TO/Morvane"""

import os
import pty
import shutil
import signal
import subprocess
import sys
import threading
import time

from atspi_client import applications, click_background, find, press, pump, start, value_text, wait_for, x_window

# FEEDBACK's place in the window's Tab order.
TABS_TO_FEEDBACK = 13


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class OrcaLog:
    """Orca's debug output, read as it is written. Orca writes it through a file it opens itself,
    which a terminal makes line-buffered: the test gives it one (a pseudo-terminal) and reads the
    other end on a thread, so nothing waits in a buffer and Orca never blocks on a full one."""

    def __init__(self):
        self.master, self.slave = pty.openpty()
        self.path = os.ttyname(self.slave)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.lock:
                self.lines.extend(l.decode("utf-8", "replace").rstrip("\r") for l in complete)

    def count(self):
        with self.lock:
            return len(self.lines)

    def spoken(self, since=0):
        """What Orca said (or would have, without a synthesiser) from line `since` on."""
        with self.lock:
            return [l.split("SPEECH OUTPUT: ", 1)[1] for l in self.lines[since:] if "SPEECH OUTPUT: " in l]


def main(app_path):
    if shutil.which("orca") is None:
        print("skipped: orca is not installed")
        sys.exit(77)

    app = start([app_path])
    log = OrcaLog()
    env = dict(os.environ)
    # No speech synthesiser: Orca records what it would say and sends it nowhere.
    env["SPEECHD_ADDRESS"] = "unix_socket:" + os.path.join(os.environ["HOME"], "no-speech-dispatcher")
    orca = None
    try:
        morvane = wait_for("Morvane on the bus", lambda: applications(), 20)[0]
        frame = morvane.getChildAtIndex(0)
        feedback = wait_for("the FEEDBACK knob", lambda: find(frame, "Feedback", "slider"))

        began = time.monotonic()
        orca = subprocess.Popen(["orca", "--replace", "--debug-file", log.path, "-d", "braille",
                                 "-u", os.path.join(os.environ["HOME"], "orca-prefs")],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        wait_for("Orca starting", lambda: log.spoken(), 60)
        print(f"Orca ready after {time.monotonic() - began:.1f} s")

        window = x_window()
        click_background(frame, window)
        pump(1.0)
        start_line = log.count()
        press(*["Tab"] * TABS_TO_FEEDBACK)

        value = value_text(feedback)
        said = wait_for("Orca presenting FEEDBACK", lambda: (lambda s: s if any("Feedback" in u for u in s)
                                                                    and any(value in u for u in s) else None)(log.spoken(start_line)), 15)
        print(f"Tab to FEEDBACK, Orca said: {said[-3:]}")

        after_tab = log.count()
        press("Up")
        new_value = wait_for("FEEDBACK's new value", lambda: (lambda v: v if v != value else None)(value_text(feedback)))
        said = wait_for("Orca presenting the new value",
                        lambda: (lambda s: s if any(new_value in u for u in s) else None)(log.spoken(after_tab)), 15)
        print(f"Up arrow: {value} -> {new_value}, Orca said: {said[-2:]}")

        # Enter opens FEEDBACK's value box and Enter takes it: the focus is back on the knob, which
        # Orca presents, and the next Tab is presented too (the field that went is no dead end).
        at_entry = log.count()
        press("Return")
        wait_for("Orca presenting the value entry",
                 lambda: any("Feedback value" in u for u in log.spoken(at_entry)), 15)
        after_entry = log.count()
        press("Return")
        said = wait_for("Orca presenting FEEDBACK again", lambda: (lambda s: s if any(
            "Feedback" in u and "value" not in u for u in s) else None)(log.spoken(after_entry)), 15)
        print(f"Enter, Enter: Orca said {said[-2:]}")
        at_pong = log.count()
        press("Tab")
        said = wait_for("Orca presenting PONG after the entry",
                        lambda: (lambda s: s if any("Pong" in u for u in s) else None)(log.spoken(at_pong)), 15)
        print(f"Tab to PONG, Orca said: {said[-2:]}")
        press("shift+Tab")

        # Back to DRIVE: its curve is said with it. Back to PRESETS: a button that opens a menu.
        at_drive = log.count()
        press(*["shift+Tab"] * 5)
        said = wait_for("Orca presenting DRIVE's curve",
                        lambda: (lambda s: s if any("Curve: DRIVE" in u for u in s) else None)(log.spoken(at_drive)), 15)
        print(f"Shift+Tab to DRIVE, Orca said: {said[-2:]}")
        at_presets = log.count()
        press(*["shift+Tab"] * 6)
        said = wait_for("Orca presenting PRESETS as a menu button",
                        lambda: (lambda s: s if any("Presets" in u and "menu" in u for u in s) else None)(
                            log.spoken(at_presets)), 15)
        print(f"Shift+Tab to PRESETS, Orca said: {said[-2:]}")
    finally:
        if orca is not None and orca.poll() is None:
            orca.terminate()
            try:
                orca.wait(10)
            except subprocess.TimeoutExpired:
                orca.kill()
        if app.poll() is None:
            app.send_signal(signal.SIGINT)
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
    print("passed")


if __name__ == "__main__":
    main(sys.argv[1])
