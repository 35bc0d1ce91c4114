#!/usr/bin/env bash
# The package check on small builds: a library from a package nobody installs
# fails and is named, one pulled in by a named package passes, a test-only
# package does not cover the program ./run.sh builds, and a library that no
# package holds, or that is not there at all, fails.
set -euo pipefail
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
libdir=/usr/lib/x86_64-linux-gnu
mkdir -p "$dir/local"
: >"$dir/local/libhandmade.so"

# case: BUILD_PACKAGES, TEST_PACKAGES, the target, its link line, expected exit, expected text
cases=(
    "g++|libgtest-dev|Dazod8O|$libdir/libz.so|1|comes from zlib1g-dev, which BUILD_PACKAGES"
    "g++ zlib1g-dev||Dazod8O|$libdir/libz.so|0|every one of 1 libraries"
    "g++|zlib1g-dev|Dazod8O|-L$libdir -lz|1|-lz = $libdir/libz.so (linked by Dazod8O) comes from zlib1g-dev"
    "g++|zlib1g-dev|link_tests|-L$libdir -lz|0|ok   zlib1g-dev"
    "g++||Dazod8O|$libdir/libz.so.1|0|ok   zlib1g "
    "g++||Dazod8O|-L$dir/local -lhandmade|1|no Debian package holds it"
    "g++||Dazod8O|-lno_such_library_anywhere|1|-lno_such_library_anywhere (linked by Dazod8O): no such library"
)
failed=0
for c in "${cases[@]}"; do
    IFS='|' read -r build test target line want text <<<"$c"
    printf 'BUILD_PACKAGES=(%s)\nTEST_PACKAGES=(%s)\n' "$build" "$test" >"$dir/packages.sh"
    mkdir -p "$dir/build"
    printf 'build %s: CXX_EXECUTABLE_LINKER__%s_Release main.o | x\n  FLAGS = -O2\n  LINK_LIBRARIES = libown.a  %s  -pthread\n\n' \
        "$target" "$target" "$line" >"$dir/build/build.ninja"
    got=0
    out=$("$check" --packages "$dir/packages.sh" "$dir/build" 2>&1) || got=$?
    if [ "$got" != "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
        echo "FAIL [$c]: exit $got"
        echo "$out"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "all ${#cases[@]} cases as expected"
exit $failed
