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

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=${DAZOD8O_WINEPREFIX:-$HOME/.cache/dazod8o-windows/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no prompt for Mono or Gecko
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
fi

work=$(mktemp -d /tmp/dazod8o-wine.XXXXXX)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Wine takes its COM ports from the registry, read by a new wineserver. COM1
# is the simulator's link, which follows it across a hang-up and a replug.
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$work/com1" /f >/dev/null 2>&1
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1 || true

"$sim" --verbose --link "$work/com1" "$@" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^PORT ' "$work/sim.log" && break
    sleep 0.05
done
grep -q '^PORT ' "$work/sim.log" || { echo "the simulator did not start"; cat "$work/sim.log"; exit 1; }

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
