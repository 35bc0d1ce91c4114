#!/usr/bin/env bash
# The real program recording a streaming thermometer, then asked to end by a
# signal (SIGTERM as at logout, SIGHUP as when its terminal goes, SIGINT as
# Ctrl+C): it ends by itself with code 0, every reading the thermometer sent
# is in its recording, the recording is closed as a forced close leaves it,
# and the next start offers nothing back. Killed with SIGKILL instead, the
# next start offers the recording, and a signal then closes that box and
# the program with it, leaving the offer for the start after.
#   stop_signal_test.sh PROGRAM SIMULATOR
set -u
program=$1
sim=$2
if [ -z "${STOP_SIGNAL_INNER:-}" ]; then
    command -v openbox >/dev/null || { echo "openbox is not installed"; exit 1; }
    STOP_SIGNAL_INNER=1 exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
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

fail() {
    echo "$1"
    status=1
}

# Starts the program; its window's id in $window, its process in $pid.
start_program() {
    "$program" >>"$work/$1/log" 2>&1 &
    pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Dazod8O$' | head -1)
}

# Waits for the program to end; its exit code in $code.
wait_program() {
    code=
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid"
        wait "$pid" 2>/dev/null
        code=timeout
    else
        wait "$pid" 2>/dev/null
        code=$?
    fi
}

# A box titled "Pytanie" on the display within the time given (seconds).
question_shown() {
    timeout "$1" xdotool search --sync --onlyvisible --name '^Pytanie$' >/dev/null 2>&1
}

# how  signal  exit code expected
cases="term TERM 0
hup HUP 0
int INT 0
kill KILL 137"

while read -r how signal expected; do
    mkdir -p "$work/$how"
    export HOME=$work/$how/home XDG_DATA_HOME=$work/$how/data XDG_CONFIG_HOME=$work/$how/config
    mkdir -p "$HOME"
    export DAZOD8O_COM1=$work/$how/tty
    "$sim" --link "$DAZOD8O_COM1" --unsolicited 100 >"$work/$how/sim" 2>&1 &
    simulator=$!
    sleep 0.5
    start_program "$how"
    folder=$XDG_DATA_HOME/dazod8o/nagrania
    xdotool windowactivate --sync "$window" key ctrl+f
    recording=
    for _ in $(seq 100); do
        recording=$(ls "$folder"/*.txt 2>/dev/null | head -1)
        [ -n "$recording" ] && [ "$(numbers "$recording" | wc -l)" -ge 10 ] && break
        sleep 0.2
    done
    if [ -z "$recording" ]; then
        fail "$how: no recording began"
        kill -9 "$pid" "$simulator" 2>/dev/null
        wait 2>/dev/null
        continue
    fi
    # The thermometer holds still while the program ends: what it sent is
    # what must be on disk.
    kill -STOP "$simulator"
    sleep 0.5
    kill -"$signal" "$pid"
    wait_program
    kill -CONT "$simulator"
    kill "$simulator"
    wait "$simulator" 2>/dev/null
    sent=$(sed -n 's/^SENT \([0-9]*\) measurements$/\1/p' "$work/$how/sim")
    count=$(numbers "$recording" | wc -l)
    first=$(numbers "$recording" | head -1)
    first=$((10#${first#N:}))
    last=$((first + count - 1))
    expected_numbers=$(seq -f 'N:%04g' "$first" "$last")
    locks=$(ls "$folder"/*.lock 2>/dev/null | wc -l)
    if [ "$code" != "$expected" ]; then
        fail "$how: the program ended with $code, not $expected"
    fi
    if [ "$(ls "$folder"/*.txt | wc -l)" != 1 ]; then
        fail "$how: more than one recording: $(ls "$folder")"
    fi
    if [ "$(numbers "$recording")" != "$expected_numbers" ]; then
        fail "$how: the recording does not hold its readings in order"
    fi
    # Those sent while the search still tried other speeds are not readings;
    # from the first on, none is missing up to the last the thermometer sent.
    if [ "$last" != "$sent" ]; then
        fail "$how: the recording ends at N:$last, the thermometer sent $sent"
    fi
    if [ "$signal" = KILL ]; then
        [ "$locks" = 1 ] || fail "$how: the recording of a killed program has no lock"
    else
        [ "$locks" = 0 ] || fail "$how: the recording was left as if the program had died"
    fi

    # The next start, with no thermometer.
    start_program "$how"
    if [ "$signal" = KILL ]; then
        if ! question_shown 10; then
            fail "$how: the next start did not offer the recording back"
        fi
        # Asked to end while the offer waits for an answer: not answered, so
        # offered again at the start after.
        kill -TERM "$pid"
        wait_program
        [ "$code" = 0 ] || fail "$how: a SIGTERM during the offer ended the program with $code"
        start_program "$how"
        if ! question_shown 10; then
            fail "$how: the offer the signal closed was not made again"
        fi
        kill -INT "$pid"
        wait_program
        [ "$code" = 0 ] || fail "$how: a SIGINT during the offer ended the program with $code"
    else
        if question_shown 3; then
            fail "$how: the next start offered something back"
        fi
        # A second signal while the first close is under way changes nothing.
        kill -"$signal" "$pid"
        kill -"$signal" "$pid"
        wait_program
        [ "$code" = 0 ] || fail "$how: two signals ended the program with $code"
    fi
    if grep -E "CRITICAL|WARNING|Gtk-|GLib-|Pango-|asercja|Assert" "$work/$how/log"; then
        fail "$how: the program complained"
    fi
    echo "$how: ended with $expected, N:$first to N:$last on disk of $sent sent, $locks lock(s) left"
done <<<"$cases"
exit $status
