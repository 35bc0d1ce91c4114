#!/usr/bin/env bash
# Runs a test program of the Windows build under Wine and Xvfb, with COM1 the
# simulated thermometer on a pseudo-terminal here.
#   run_under_wine.sh SIM EXE GTEST_FILTER -- [simulator options]
# The simulator's record (what the program sent, at which speed and framing)
# is in the file DAZOD8O_SIM_LOG names, for the tests to read.
set -euo pipefail
sim=$1 exe=$2 filter=$3
shift 3
[ "${1:-}" = "--" ] && shift

source "$(dirname "$0")/wine_com1.sh"

export DAZOD8O_SIM_LOG="Z:${work//\//\\}\\sim.log"
export DAZOD8O_SIM_BAUD=19200
for ((i = 1; i <= $#; i++)); do
    [ "${!i}" = "--baud" ] && { j=$((i + 1)); DAZOD8O_SIM_BAUD=${!j}; }
done
run_tests() {
    if [ -n "${DISPLAY:-}" ]; then
        "$wine" "$exe" --gtest_filter="$filter"
    else
        xvfb-run -a -s '-screen 0 1280x1024x24' "$wine" "$exe" --gtest_filter="$filter"
    fi
}
status=0
run_tests 2>&1 | tee "$work/run.log" || status=${PIPESTATUS[0]}
# Wine itself sometimes fails to start a program (a wineserver still going
# away): then not one line of the tests came, and the start is tried once
# more, saying so. A test that ran and failed is never run again.
if [ "$status" -ne 0 ] && ! grep -q '^\[==========\] Running' "$work/run.log"; then
    echo "== Wine did not start the test program (exit $status); starting it once more"
    "$wineserver" -k >/dev/null 2>&1 || true
    "$wineserver" -w >/dev/null 2>&1 || true
    status=0
    run_tests || status=$?
fi
echo "== what the simulator heard"
grep -v '^HEARD .* \(N:\|T[0-9]=\)' "$work/sim.log" | head -60 || true
exit $status
