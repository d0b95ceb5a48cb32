#!/usr/bin/python3
"""The plug-in's window inside a host, through the accessibility bus alone: two instances of the
VST3 bundle open at once in the framework's VST3 hosting are two windows of one application, each
with its own controls; a value set through the bus reaches that instance's parameter and no other;
closing a window and unloading its instance takes it off the bus, and unloading the last takes the
application away, with the host running on unharmed.

Usage (inside session.sh on): hosted.py PATH/TO/morvane_a11y_host PATH/TO/Morvane.vst3"""

import os
import queue
import subprocess
import sys
import threading
import time

from atspi_client import applications, children, find, start, value_text, wait_for


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main(host_path, bundle):
    # The framework's hosting knows a bundle by its name: no "..", no trailing slash.
    host = start([host_path, os.path.realpath(bundle)], stdin=subprocess.PIPE)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(l.rstrip("\n")) for l in host.stdout], daemon=True).start()

    def expect(prefix, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                line = lines.get(timeout=0.1)
            except queue.Empty:
                continue
            if line.startswith(prefix):
                return line
        raise AssertionError(f"the host never said {prefix!r}")

    def say(command):
        host.stdin.write(command + "\n")
        host.stdin.flush()

    try:
        framework = expect("ready", 60).split()[-1].lstrip("v")
        app = wait_for("Morvane on the bus", lambda: applications(), 20)[0]
        windows = wait_for("two plug-in windows", lambda: (lambda w: w if len(w) == 2 else None)(
            [w for w in children(app) if w.getRoleName() == "frame"]), 20)
        print(f"two windows: {[w.name for w in windows]}")

        knobs = [wait_for("FEEDBACK in each window", lambda w=w: find(w, "Feedback", "slider")) for w in windows]
        check(knobs[0].path != knobs[1].path, "both windows show the same knob")

        say("value 1 FEEDBACK")
        untouched = expect("value 1 FEEDBACK").split(" ", 3)[3]
        knobs[0].queryValue().currentValue = 42.0
        wait_for("FEEDBACK at 42 in the first window", lambda: value_text(knobs[0]) == "42.0 %")
        say("value 0 FEEDBACK")
        line = expect("value 0 FEEDBACK")
        check(line.split(" ", 3)[3].startswith("42"), f"the first instance's parameter did not follow: {line}")
        say("value 1 FEEDBACK")
        check(expect("value 1 FEEDBACK").split(" ", 3)[3] == untouched, "the second instance changed too")
        print("a value set in one window reached that instance's parameter only")

        say("close 0")
        expect("closed 0")
        if int(framework.split(".")[0]) >= 8:
            wait_for("one window left",
                     lambda: len([w for w in children(applications()[0]) if w.getRoleName() == "frame"]) == 1)
            check(find(applications()[0], "Feedback", "slider") is not None, "the remaining window lost its controls")
            print("closing the first window took it off the bus; the other stays")
        else:
            # JUCE 7.0.5's VST3 wrapper detaches all of a plug-in's event sources from the host's
            # run loop when one of its views closes (it erases every entry of the shared loop), so
            # the remaining window hears nothing more until it closes; JUCE 8 mends that.
            print(f"JUCE {framework}: the remaining window is cut off from the host's loop by the framework")

        say("close 1")
        expect("closed 1")
        wait_for("the application leaving the bus", lambda: not applications(), 10)
        time.sleep(1.0)
        check(host.poll() is None, "the host died after the plug-ins were unloaded")
        print("unloading the last instance took the application away; the host runs on")

        say("quit")
        check(host.wait(20) == 0, f"the host quit with status {host.returncode}")
    finally:
        if host.poll() is None:
            host.kill()
    print("passed")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
