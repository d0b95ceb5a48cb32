"""What the screen-reader tests share: finding Morvane on the accessibility bus as a screen reader
does (pyatspi, the client of Debian's python3-pyatspi), waiting for it, and listening to its events."""

import os
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402


def pump(seconds):
    """Lets the client's loop run, so that events arrive and caches follow them."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_for(what, predicate, timeout=10.0):
    end = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < end:
        pump(0.05)
        try:
            result = predicate()
        except Exception as error:  # an object that went away while we looked: look again
            last_error = error
            result = None
        if result:
            return result
    raise AssertionError(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))


def applications(name="Morvane"):
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            found.append(app)
    return found


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def walk(node, depth=0):
    yield node
    if depth < 30:
        for child in children(node):
            if child is not None:
                yield from walk(child, depth + 1)


def find(root, name, role=None):
    for node in walk(root):
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
    return None


def attributes(node):
    return dict(a.split(":", 1) for a in node.getAttributes())


def value_text(node):
    return attributes(node).get("valuetext", "")


def state(node, which):
    return node.getState().contains(which)


def action_index(node, name):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return i
    raise AssertionError(f"{node.name} offers no action {name}")


def do_action(node, name):
    node.queryAction().doAction(action_index(node, name))


class Events:
    """Collects the events of some types as (type, source name, detail1)."""

    def __init__(self, *types):
        self.seen = []
        self.types = types
        for t in types:
            pyatspi.Registry.registerEventListener(self._heard, t)

    def _heard(self, event):
        try:
            name = event.source.name
        except Exception:
            name = None
        self.seen.append((event.type, name, event.detail1))

    def close(self):
        for t in self.types:
            pyatspi.Registry.deregisterEventListener(self._heard, t)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def x_window(title="Morvane", timeout=15.0):
    """The app's top-level X window, for real key presses."""

    def search():
        out = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True)
        ids = out.stdout.split()
        return ids[0] if ids else None

    return wait_for(f"an X window named {title}", search, timeout)


def press(*keys):
    """Real key presses (XTEST) to the window that has the X focus."""
    for key in keys:
        xdotool("key", key)
        pump(0.15)


def click_background(frame, window):
    """Gives the X focus to the window and clicks its background, where the plug-in's window takes
    the keyboard: a virtual display has no window manager to hand the focus over."""
    editor = max((n for n in walk(frame) if n.getRoleName() == "panel"), key=lambda n: n.childCount)
    box = editor.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
    xdotool("windowfocus", "--sync", window)
    xdotool("mousemove", "--window", window, str(box.x + 4), str(box.y + 4))
    xdotool("click", "1")
    pump(0.5)


def start(command, **kwargs):
    env = dict(os.environ)
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env, **kwargs)
