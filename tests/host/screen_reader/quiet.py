#!/usr/bin/python3
"""Without a screen reader the bridge stays out of the way: with assistive technology switched off,
with no accessibility bus, and with no session bus at all, the standalone app opens its window as
quickly as ever, registers nothing and says nothing about it. With the switch off, turning it on
while the app runs brings the app onto the bus, and turning it off again takes it away.

Usage (inside session.sh off|none|nobus): quiet.py PATH/TO/Morvane"""

import os
import re
import signal
import subprocess
import sys
import time

from atspi_client import start, x_window


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def set_switch(on):
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                    f"variant:boolean:{'true' if on else 'false'}"], check=True, capture_output=True)


def main(app_path):
    mode = os.environ["A11Y_MODE"]
    began = time.monotonic()
    app = start([app_path])
    try:
        x_window(timeout=20)
        opened = time.monotonic() - began
        print(f"window open after {opened:.1f} s")

        if mode == "off":
            from atspi_client import applications, wait_for, pump
            pump(2.0)
            check(not applications(), "the app registered although assistive technology is off")
            print("nothing registered with assistive technology off")

            set_switch(True)
            wait_for("the app registering once switched on", lambda: applications(), 10)
            print("switched on while running: the app came onto the bus")
            set_switch(False)
            wait_for("the app leaving once switched off", lambda: not applications(), 10)
            print("switched off again: the app left the bus")
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGINT)
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
    output = app.stdout.read()
    check(not re.search(r"dbus|d-bus|a11y|at-spi|atspi|accessib", output, re.I), f"the app said: {output}")
    check(app.returncode == 0, f"the app quit with status {app.returncode}")
    print("passed")


if __name__ == "__main__":
    main(sys.argv[1])
