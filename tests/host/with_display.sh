#!/usr/bin/env bash
# Runs a command on a private virtual display. There is no window manager there, and the
# framework asks for some of a window manager's atoms only if they exist and then uses them
# unchecked, so they are made first, as any desktop session would have them (the server must not
# reset when the client that made them leaves).
# Usage: with_display.sh COMMAND [ARGS...]
set -euo pipefail
# Tests that skip without a display fail instead when they find none here.
export MORVANE_DISPLAY_REQUIRED=1
exec xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" bash -c '
    for atom in WM_STATE WM_CHANGE_STATE WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING \
                _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_WINDOW_TYPE \
                _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_ALLOWED_ACTIONS \
                _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE \
                _NET_FRAME_EXTENTS _NET_WORKAREA _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION \
                _KDE_NET_WM_WINDOW_TYPE_OVERRIDE; do
        xprop -root -f "$atom" 8s -set "$atom" none
        xprop -root -remove "$atom"
    done
    exec "$@"' with_display "$@"
