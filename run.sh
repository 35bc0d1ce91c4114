#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dazod8O from this folder (it
# reads its toolbar pictures from ./Ikony) with a simulated thermometer on COM1.
#   DAZOD8O_NO_SIM=1 ./run.sh    start without the simulator (a real device)
#   SIM_ARGS="--base -5" ./run.sh   pass options to the simulator (see dazod8o-sim --help)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DDAZOD8O_TESTS=OFF -DDAZOD8O_BENCH=OFF
fi
cmake --build "$BUILD_DIR" --target Dazod8O dazod8o-sim

sim_pid=
workdir=$(mktemp -d)
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

if [ -z "${DAZOD8O_NO_SIM:-}" ]; then
    # shellcheck disable=SC2086
    "$BUILD_DIR/dazod8o-sim" --link "$workdir/ttyDazod8O" --unsolicited 3000 ${SIM_ARGS:-} \
        >"$workdir/sim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do [ -e "$workdir/ttyDazod8O" ] && break; sleep 0.05; done
    export DAZOD8O_COM1="$workdir/ttyDazod8O"
    echo "Simulated thermometer on COM1 ($DAZOD8O_COM1 -> $(readlink "$DAZOD8O_COM1"))."
    echo "Press the search tool (first on the toolbar) to find it; it also measures every 3 s."
fi

if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting Dazod8O under Xvfb (a virtual screen you cannot see)."
    xvfb-run -a -s '-screen 0 1280x1024x24' "$BUILD_DIR/Dazod8O"
else
    "$BUILD_DIR/Dazod8O"
fi
