#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test under Xvfb.
# The last line printed is CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DDAZOD8O_TESTS=ON -DDAZOD8O_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
xvfb-run -a -s '-screen 0 1280x1024x24' \
    ctest --test-dir "$BUILD_DIR" --output-on-failure "$@" 2>&1 | tee "$log" || status=$?
summary=$(grep -E '[0-9]+% tests passed' "$log" | tail -1 || true)
echo "${summary:-No CTest summary: the test run did not complete.}"
[ -n "$summary" ] || status=1
exit "$status"
