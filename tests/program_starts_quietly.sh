#!/usr/bin/env bash
# The program starts, keeps its window up and prints no complaint of the
# toolkit (GTK criticals or warnings) on the way: on the display it is given,
# and on a display of its own under a window manager (openbox), where the
# window is placed and sized by someone else.
set -u
program=$1
log=$(mktemp)
export XDG_DATA_HOME=$(mktemp -d) # never the user's recordings
trap 'rm -rf "$log" "$XDG_DATA_HOME"' EXIT

starts_quietly() { # where
    "$program" >"$log" 2>&1 &
    local pid=$!
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        cat "$log"
        echo "the program ended by itself ($1)"
        return 1
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null
    if grep -E "CRITICAL|WARNING|Gtk-|GLib-|Pango-" "$log"; then
        echo "the program complained at start-up ($1)"
        return 1
    fi
    echo "started quietly ($1)"
}

if [ "${1:-}" = --under-window-manager ]; then
    program=$2
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    starts_quietly "under openbox"
    status=$?
    kill "$wm" 2>/dev/null
    exit $status
fi

starts_quietly "bare display" || exit 1
if ! command -v openbox >/dev/null; then
    echo "openbox is not installed"
    exit 1
fi
xvfb-run -a -s '-screen 0 1600x1200x24' "$0" --under-window-manager "$program"
