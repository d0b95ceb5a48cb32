#!/usr/bin/env bash
# Runs a command inside a desktop made for the test alone: a private D-Bus session, a virtual
# display, and the accessibility bus of Debian's at-spi2-core on that session, with assistive
# technology switched on (or off, or with no accessibility bus at all).
#
# Usage: session.sh MODE COMMAND [ARGS...], MODE one of
#   on      the accessibility bus runs and says assistive technology is on
#   off     it runs and says it is off (as on a desktop where nobody asked for it)
#   none    a session bus that has no accessibility bus and can start none
#   nobus   no session bus at all
# Exits 77 (skipped) when a tool the test needs is not installed.
set -euo pipefail

mode=$1
shift
here=$(cd "$(dirname "$0")" && pwd)

launcher=/usr/libexec/at-spi-bus-launcher
for tool in dbus-run-session dbus-send xvfb-run xdotool /usr/bin/python3 "$launcher"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed" >&2
        exit 77
    fi
done
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "skipped: python3-pyatspi is not installed" >&2
    exit 77
fi

# A home of its own: the app's settings, Orca's settings and the launcher's files stay here.
export HOME=$(mktemp -d)
export XDG_RUNTIME_DIR=$HOME/runtime XDG_CONFIG_HOME=$HOME/config XDG_DATA_HOME=$HOME/data XDG_CACHE_HOME=$HOME/cache
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
trap 'rm -rf "$HOME"' EXIT
# Nothing of the caller's desktop may leak in.
unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY

export A11Y_MODE=$mode
# Tells the test binary that it runs inside such a desktop.
export MORVANE_A11Y_SESSION=1
case $mode in
    on | off) bus=(dbus-run-session --) ;;
    none) bus=(dbus-run-session --config-file="$here/bare_session.conf" --) ;;
    nobus) bus=() ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
exec "${bus[@]}" "$here/../with_display.sh" bash -c '
    set -euo pipefail
    if [[ $A11Y_MODE == on || $A11Y_MODE == off ]]; then
        # The launcher keeps the accessibility bus; the status is what the desktop would set.
        /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
        launcher=$!
        trap "kill $launcher 2>/dev/null || true" EXIT
        enabled=false
        [[ $A11Y_MODE == on ]] && enabled=true
        for _ in $(seq 1 100); do
            dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
                org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
                variant:boolean:$enabled >/dev/null 2>&1 && break
            sleep 0.05
        done
    fi
    "$@"' session "$@"
