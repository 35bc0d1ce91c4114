#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Xvfb through one
# CTest run: the suites, the soak, the same suites built with ThreadSanitizer
# and with AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzzers.
# The last line printed is CTest's summary.
#   QUICK=1 ./test.sh        the plain build's tests that need no display, no broker and no
#                            soak (label link), without the sanitizer and fuzz builds
#   PLAIN=1 ./test.sh        every test of the plain build (no sanitizer or fuzz builds)
#   ./test.sh -j1            tests one at a time (by default side by side, as many as
#                            processors, at least 4; those on the display still one at a time)
#   ./test.sh -L soak        any ctest arguments pass through
#   SOAK_SECONDS=3600 ./test.sh -R '^soak$'   a long soak
#   ./test.sh --windows      also the Windows program, cross-built and run under Wine
#                            (label windows; DAZOD8O_WINDOWS=1 does the same). The first
#                            time on a machine builds wxWidgets for Windows (about 15 min).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

windows=${DAZOD8O_WINDOWS:-}
args=()
for arg in "$@"; do
    if [ "$arg" = "--windows" ]; then windows=1; else args+=("$arg"); fi
done
set -- ${args[@]+"${args[@]}"}

scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
windows_dir=
if [ -n "$windows" ]; then
    scripts/ensure-packages.sh "${WINDOWS_BUILD_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}"
    echo "== Windows build (mingw-w64; wxWidgets for Windows built once per machine)"
    prefix=$(scripts/windows-toolkit.sh)
    cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DwxWidgets_CONFIG_EXECUTABLE="$prefix/bin/wx-config" \
        -DDAZOD8O_BENCH=OFF -DDAZOD8O_WERROR=ON >/dev/null
    cmake --build build-windows
    windows_dir=$PWD/build-windows
fi

BUILD_DIR=${BUILD_DIR:-build}
extra=()
if [ -z "${QUICK:-}" ] && [ -z "${PLAIN:-}" ]; then
    echo "== Fuzz targets (clang, libFuzzer)"
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DDAZOD8O_FUZZ=ON >/dev/null
    cmake --build build-fuzz
    echo "== ThreadSanitizer build"
    cmake -S . -B build-tsan -G Ninja -DDAZOD8O_SANITIZE=thread -DDAZOD8O_BENCH=OFF >/dev/null
    cmake --build build-tsan
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    cmake -S . -B build-asan -G Ninja -DDAZOD8O_SANITIZE=address,undefined -DDAZOD8O_BENCH=OFF \
        >/dev/null
    cmake --build build-asan
    extra=(-DDAZOD8O_TSAN_DIR="$PWD/build-tsan" -DDAZOD8O_ASAN_DIR="$PWD/build-asan"
           -DDAZOD8O_FUZZ_DIR="$PWD/build-fuzz")
else
    extra=(-DDAZOD8O_TSAN_DIR= -DDAZOD8O_ASAN_DIR= -DDAZOD8O_FUZZ_DIR=)
fi

echo "== Building ($BUILD_DIR)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DDAZOD8O_TESTS=ON -DDAZOD8O_WERROR=ON \
    -DDAZOD8O_SOAK_SECONDS="${SOAK_SECONDS:-120}" -DDAZOD8O_FUZZ_SECONDS="${FUZZ_SECONDS:-30}" \
    -DDAZOD8O_WINDOWS_DIR="$windows_dir" "${extra[@]}" >/dev/null
cmake --build "$BUILD_DIR"

[ -z "${QUICK:-}" ] || set -- -L '^link$' "$@"
# Side by side unless told otherwise: most tests wait on a device, a broker or
# a timer. The ones on the display hold its lock and run one at a time; the
# sanitizers' suites and the fuzzers count for more than one slot each.
parallel=
for arg in "$@"; do
    case "$arg" in -j*|--parallel*) parallel=given ;; esac
done
jobs=$(nproc)
[ "$jobs" -ge 4 ] || jobs=4
[ -n "$parallel" ] || set -- -j "$jobs" "$@"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
xvfb-run -a -s '-screen 0 1280x1024x24' \
    ctest --test-dir "$BUILD_DIR" --output-on-failure "$@" 2>&1 | tee "$log" || status=$?
summary=$(grep -E '[0-9]+% tests passed' "$log" | tail -1 || true)
# What failed, in a few lines just above the summary, where a log's tail shows it.
if grep -qE '^\s*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Not Run)' "$log"; then
    echo "== Failures in short"
    grep -E -A5 ': Failure$|Required regular expression|Exception:|session end:' "$log" |
        cut -c1-200 | tail -n 30 || true
fi
[ -n "$windows" ] || echo "(The Windows program under Wine was not tested: ./test.sh --windows does.)"
echo "${summary:-No CTest summary: the test run did not complete.}"
[ -n "$summary" ] || status=1
exit "$status"
