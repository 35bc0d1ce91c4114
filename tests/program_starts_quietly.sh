#!/usr/bin/env bash
# The program starts, keeps its window up and prints no complaint of the
# toolkit (GTK criticals or warnings) on the way.
set -u
program=$1
log=$(mktemp)
export XDG_DATA_HOME=$(mktemp -d) # never the user's recordings
trap 'rm -rf "$log" "$XDG_DATA_HOME"' EXIT
"$program" >"$log" 2>&1 &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
    cat "$log"
    echo "the program ended by itself"
    exit 1
fi
kill "$pid"
wait "$pid" 2>/dev/null
if grep -E "CRITICAL|WARNING|Gtk-|GLib-|Pango-" "$log"; then
    echo "the program complained at start-up"
    exit 1
fi
echo "started quietly"
