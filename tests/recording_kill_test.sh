#!/usr/bin/env bash
# The real program recording a streaming thermometer under a window manager:
# its recording deleted, or saved over by another program, then the program
# killed with SIGKILL a few seconds later. Every reading is on disk all the
# same: the recording left behind holds them all, from its first on, in
# order, and more than it held when it was taken away.
#   recording_kill_test.sh PROGRAM SIMULATOR
set -u
program=$1
sim=$2
if [ -z "${RECORDING_KILL_INNER:-}" ]; then
    command -v openbox >/dev/null || { echo "openbox is not installed"; exit 1; }
    RECORDING_KILL_INNER=1 exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
work=$(mktemp -d)
trap 'kill $wm 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
sleep 1
status=0

numbers() { # the "N:" fields of a recording, one per line
    grep -o 'N:[0-9]*' "$1" 2>/dev/null || true
}

for how in deleted saved-over; do
    rm -rf "$work/$how"
    mkdir -p "$work/$how"
    export XDG_DATA_HOME=$work/$how/data XDG_CONFIG_HOME=$work/$how/config
    export DAZOD8O_COM1=$work/$how/tty
    "$sim" --link "$DAZOD8O_COM1" --unsolicited 100 >/dev/null 2>&1 &
    simulator=$!
    sleep 0.5
    "$program" >"$work/$how/log" 2>&1 &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Dazod8O$' | head -1)
    folder=$XDG_DATA_HOME/dazod8o/nagrania
    xdotool windowactivate --sync "$window" key ctrl+f
    recording=
    for _ in $(seq 100); do
        recording=$(ls "$folder"/*.txt 2>/dev/null | head -1)
        [ -n "$recording" ] && [ "$(numbers "$recording" | wc -l)" -ge 10 ] && break
        sleep 0.2
    done
    if [ -z "$recording" ]; then
        echo "$how: no recording began"
        status=1
    else
        before=$(numbers "$recording" | wc -l)
        first=$(numbers "$recording" | head -1)
        first=$((10#${first#N:}))
        if [ "$how" = deleted ]; then
            rm "$recording"
        else
            printf 'N:9999;zapisane przez kogoś innego;' >"$work/$how/saved"
            mv "$work/$how/saved" "$recording"
        fi
        sleep 3
        kill -9 "$pid"
        wait "$pid" 2>/dev/null
        # The one recording in use when the program died: it has a lock.
        lock=$(ls "$folder"/*.lock 2>/dev/null)
        left=${lock%.lock}.txt
        count=$(numbers "$left" | wc -l)
        expected=$(seq -f 'N:%04g' "$first" $((first + count - 1)))
        if [ "$(echo "$lock" | wc -w)" != 1 ] || [ "$left" = "$recording" ]; then
            echo "$how: the recording was not made anew: $(ls "$folder")"
            status=1
        elif [ "$(numbers "$left")" != "$expected" ]; then
            echo "$how: $left does not hold every reading from the first in order"
            status=1
        elif [ "$count" -lt $((before + 10)) ]; then
            echo "$how: $count readings on disk, $before before it was taken away"
            status=1
        else
            echo "$how: $before readings when it was taken away, $count in $(basename "$left") after the kill"
        fi
        if [ "$how" = saved-over ] && [ "$(numbers "$recording")" != "N:9999" ]; then
            echo "$how: the other program's file was not left as it was"
            status=1
        fi
    fi
    kill "$simulator" 2>/dev/null
    wait "$simulator" 2>/dev/null
done
exit $status
