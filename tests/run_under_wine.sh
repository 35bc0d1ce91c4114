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
status=0
if [ -n "${DISPLAY:-}" ]; then
    "$wine" "$exe" --gtest_filter="$filter" || status=$?
else
    xvfb-run -a -s '-screen 0 1280x1024x24' "$wine" "$exe" --gtest_filter="$filter" || status=$?
fi
echo "== what the simulator heard"
grep -v '^HEARD .* \(N:\|T[0-9]=\)' "$work/sim.log" | head -60 || true
exit $status
