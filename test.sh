#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test under Xvfb:
# the whole suite, plus the link tests built with ThreadSanitizer.
# The last line printed is CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build}
TSAN_DIR=${TSAN_DIR:-build-tsan}

echo "== Building the link tests with ThreadSanitizer ($TSAN_DIR)"
cmake -S . -B "$TSAN_DIR" -G Ninja -DDAZOD8O_SANITIZE=thread -DDAZOD8O_GUI=OFF \
    -DDAZOD8O_BENCH=OFF -DDAZOD8O_TESTS=ON >/dev/null
cmake --build "$TSAN_DIR" --target link_tests

echo "== Building ($BUILD_DIR)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DDAZOD8O_TESTS=ON -DDAZOD8O_WERROR=ON \
    -DDAZOD8O_TSAN_LINK_TESTS="$PWD/$TSAN_DIR/tests/link_tests" >/dev/null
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
