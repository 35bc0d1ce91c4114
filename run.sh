#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dazod8O from this folder
# (it reads its toolbar pictures from ./Ikony).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DDAZOD8O_TESTS=OFF -DDAZOD8O_BENCH=OFF
fi
cmake --build "$BUILD_DIR" --target Dazod8O

if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting Dazod8O under Xvfb (a virtual screen you cannot see)."
    exec xvfb-run -a -s '-screen 0 1280x1024x24' "$BUILD_DIR/Dazod8O"
fi
exec "$BUILD_DIR/Dazod8O"
