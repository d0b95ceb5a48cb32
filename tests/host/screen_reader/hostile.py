#!/usr/bin/python3
"""What the desktop and any client of the accessibility bus can do to the standalone app's bridge,
none of which may take the app down: a bounded run of hostile calls on every object and interface,
the switch flipped again and again while a client calls, a forged "off" from another client of the
session bus (ignored), a user preset whose file name is Latin-1 (read in the PRESETS menu), a
huge text put into the Save As dialog's name field (held to a name's 64 characters), and the
accessibility bus restarted at a new address (the app comes back on it).

Usage (inside session.sh on): hostile.py PATH/TO/Morvane"""

import os
import shutil
import signal
import subprocess
import sys
import threading
import time

from atspi_client import applications, children, do_action, find, pump, start, wait_for, walk
import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INT_MIN, INT_MAX = -(2**31), 2**31 - 1
PREFIX = "org.a11y.atspi."

# Each interface's methods with arguments no screen reader sends: the extremes, the wrong types,
# nothing at all. Nothing here presses, sets or moves anything.
HOSTILE = [
    ("Accessible", "GetChildAtIndex", "(i)", (INT_MIN,)),
    ("Accessible", "GetChildAtIndex", "(i)", (INT_MAX,)),
    ("Accessible", "GetChildAtIndex", "(s)", ("x",)),
    ("Accessible", "GetChildAtIndex", None, None),
    ("Accessible", "GetState", "(i)", (1,)),
    ("Component", "Contains", "(iiu)", (INT_MAX, INT_MAX, 1)),
    ("Component", "Contains", "(iiu)", (INT_MIN, INT_MIN, 2)),
    ("Component", "GetAccessibleAtPoint", "(iiu)", (INT_MAX - 1, INT_MIN + 1, 1)),
    ("Component", "GetExtents", "(u)", (0xFFFFFFFF,)),
    ("Component", "GetPosition", None, None),
    ("Action", "GetName", "(i)", (INT_MIN,)),
    ("Action", "GetDescription", "(i)", (INT_MAX,)),
    ("Text", "GetText", "(ii)", (INT_MIN, INT_MAX)),
    ("Text", "GetTextBeforeOffset", "(iu)", (INT_MIN, 0)),
    ("Text", "GetTextAfterOffset", "(iu)", (INT_MAX, 0)),
    ("Text", "GetTextAtOffset", "(iu)", (INT_MAX, 0xFFFFFFFF)),
    ("Text", "GetCharacterExtents", "(iu)", (INT_MAX, 0)),
    ("Text", "GetRangeExtents", "(iiu)", (INT_MAX, INT_MIN, 2)),
    ("Text", "GetOffsetAtPoint", "(iiu)", (INT_MAX, INT_MAX, 1)),
    ("Text", "GetCharacterAtOffset", "(i)", (INT_MIN,)),
    ("Text", "SetCaretOffset", "(i)", (INT_MAX,)),
]
PROPERTIES = [("(ss)", ("org.a11y.atspi.Value", "CurrentValue")), ("(ss)", ("", "")), ("(s)", ("Nope",)),
              ("(ss)", ("org.a11y.atspi.Accessible", "Name"))]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def session():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def a11y_connection():
    address = session().call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType("(s)"), 0, 5000, None).unpack()[0]
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def call(bus, name, path, interface, member, signature=None, args=None, timeout=2000):
    """The answer, or None for an error answer (which hostile arguments deserve)."""
    try:
        body = GLib.Variant(signature, args) if signature else None
        return bus.call_sync(name, path, interface, member, body, None, 0, timeout, None)
    except GLib.Error:
        return None


def app_name(bus):
    """The app's name on the accessibility bus, from the registry as a screen reader finds it."""
    root = "/org/a11y/atspi/accessible/root"
    found = call(bus, "org.a11y.atspi.Registry", root, PREFIX + "Accessible", "GetChildren")
    for name, path in (found.unpack()[0] if found else []):
        got = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get", "(ss)", (PREFIX + "Accessible", "Name"))
        if got and got.unpack()[0] == "Morvane":
            return name
    return None


def objects(bus, name, limit=80):
    """The paths of the app's objects, breadth first, at most `limit`."""
    paths, queue = [], ["/org/a11y/atspi/accessible/root"]
    while queue and len(paths) < limit:
        path = queue.pop(0)
        paths.append(path)
        got = call(bus, name, path, PREFIX + "Accessible", "GetChildren")
        if got:
            queue += [p for (_, p) in got.unpack()[0] if p not in paths and p not in queue]
    return paths


def hostile_round(bus, name, paths):
    calls = 0
    for path in paths:
        for interface, member, signature, args in HOSTILE:
            call(bus, name, path, PREFIX + interface, member, signature, args)
            calls += 1
        for signature, args in PROPERTIES:
            call(bus, name, path, "org.freedesktop.DBus.Properties", "Get", signature, args)
            calls += 1
    # Paths that must name nothing: aliases of a real object and ones that never were.
    for path in ("/org/a11y/atspi/accessible/0001", "/org/a11y/atspi/accessible/4294967297",
                 "/org/a11y/atspi/accessible/x1", "/org/a11y/atspi/accessible/" + "9" * 40):
        got = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get", "(ss)", (PREFIX + "Accessible", "Name"))
        check(got is None, f"{path} answered as an object")
        calls += 1
    return calls


def set_switch(on):
    body = GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", on)))
    session().call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set", body, None, 0,
                        5000, None)


def session_name_of(pid):
    bus = session()
    names = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", None,
                          None, 0, 5000, None).unpack()[0]
    for name in names:
        if name.startswith(":"):
            got = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetConnectionUnixProcessID", "(s)", (name,))
            if got and got.unpack()[0] == pid:
                return name
    return None


def alive(app):
    check(app.poll() is None, f"the app died (status {app.returncode})")


def main(app_path):
    # A user preset named in Latin-1, as one from an old archive.
    factory = os.path.join(os.path.dirname(app_path), "Contents", "Resources", "Presets", "01Clean Slapback.mrv")
    folder = os.path.join(os.environ["XDG_DATA_HOME"], "Morvane", "Presets")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(factory, os.path.join(os.fsencode(folder), b"Caf\xe9.mrv"))

    app = start([app_path])
    try:
        wait_for("Morvane on the accessibility bus", lambda: applications(), 20)
        bus = a11y_connection()
        name = wait_for("the app's bus name", lambda: app_name(bus), 10)
        paths = objects(bus, name)
        check(len(paths) > 20, f"only {len(paths)} objects found")

        began = time.monotonic()
        calls = sum(hostile_round(bus, name, paths) for _ in range(2))
        alive(app)
        print(f"{calls} hostile calls on {len(paths)} objects in {time.monotonic() - began:.1f} s: the app answers")

        # The switch flipped while a client keeps calling.
        stop = threading.Event()
        answered = [0]

        def keep_calling():
            client = a11y_connection()
            while not stop.is_set():
                for path in paths[:10]:
                    if call(client, name, path, PREFIX + "Accessible", "GetChildren", timeout=500):
                        answered[0] += 1

        caller = threading.Thread(target=keep_calling, daemon=True)
        caller.start()
        for i in range(30):
            set_switch(i % 2 == 1)
            time.sleep(0.005 * (i % 5))
        stop.set()
        caller.join(10)
        alive(app)
        wait_for("the app back on the bus once the switch is left on", lambda: app_name(bus), 10)
        print(f"30 switch flips while a client called ({answered[0]} answers): the app is back")

        # A forged "off", sent straight to the app by a client that does not keep the switch.
        forger = session_name_of(app.pid)
        check(forger is not None, "the app's connection to the session bus not found")
        off = GLib.Variant("(sa{sv}as)", ("org.a11y.Status", {"IsEnabled": GLib.Variant("b", False),
                                                               "ScreenReaderEnabled": GLib.Variant("b", False)}, []))
        for _ in range(50):
            session().emit_signal(forger, "/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged", off)
        session().flush_sync(None)
        pump(1.0)
        alive(app)
        check(app_name(bus) is not None, "a forged signal from another client took the app off the bus")
        print("50 forged switch signals from another client: ignored")

        # The Latin-1 preset read in the PRESETS menu, and a huge text in the name field.
        app_node = wait_for("Morvane", lambda: applications(), 10)[0]
        frame = [w for w in children(app_node) if w.getRoleName() == "frame"][0]
        presets = [n for n in walk(frame) if n.name.startswith("Presets") and n.getRoleName() == "push button menu"][0]
        do_action(presets, "click")
        menu = wait_for("the PRESETS menu", lambda: [w for w in children(app_node) if find(w, "Save As…", "menu item")])[0]
        entries = [n.name for n in walk(menu) if n.getRoleName() == "menu item"]
        check("Caf\ufffd" in entries, f"the Latin-1 preset is not listed as Caf\ufffd: {entries}")
        alive(app)
        print("a preset named in Latin-1 reads as 'Caf\ufffd' in the menu")

        do_action(find(menu, "Save As…", "menu item"), "click")
        dialog = wait_for("the Save As dialog",
                          lambda: [w for w in children(app_node) if w.getRoleName() == "dialog"], 10)[0]
        field = wait_for("the name field", lambda: [n for n in walk(dialog) if n.getRoleName() == "entry"])[0]
        field.queryEditableText().setTextContents("x" * 1_000_000)
        pump(0.5)
        field.queryEditableText().insertText(3, "y" * 100_000, 100_000)
        pump(0.5)
        length = len(field.queryText().getText(0, -1))
        check(0 < length <= 64, f"the name field holds {length} characters")
        do_action(find(dialog, "Cancel", "push button"), "click")
        alive(app)
        print(f"a million characters set into the name field: it holds {length}")

        # The accessibility bus restarted: a new launcher at a new address, the switch already on.
        # The launcher of this session's bus alone: the one that owns org.a11y.Bus here.
        pid = call(session(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetConnectionUnixProcessID", "(s)", ("org.a11y.Bus",)).unpack()[0]
        os.kill(pid, signal.SIGTERM)
        wait_for("the old launcher gone", lambda: subprocess.run(["kill", "-0", str(pid)],
                                                                  capture_output=True).returncode != 0, 10)
        alive(app)
        subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
        wait_for("a new accessibility bus", lambda: call(session(), "org.a11y.Bus", "/org/a11y/bus",
                                                         "org.a11y.Bus", "GetAddress"), 10)
        set_switch(True)
        new_bus = a11y_connection()
        wait_for("the app on the new accessibility bus", lambda: app_name(new_bus), 15)
        alive(app)
        print("the accessibility bus restarted: the app came back on the new one")
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGINT)
            try:
                app.wait(10)
            except subprocess.TimeoutExpired:
                app.kill()
        output = app.stdout.read()
        if output.strip():
            print("app said:\n" + output)
    check(app.returncode == 0, f"the app quit with status {app.returncode}")
    print("passed")


if __name__ == "__main__":
    main(sys.argv[1])
