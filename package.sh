#!/usr/bin/env bash
# Builds a package of the program into dist/.
#   ./package.sh deb       dist/dazod8o_<version>_amd64.deb (CPack, dependencies by shlibdeps)
#   ./package.sh windows   the Windows zip (not available yet)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

case "${1:-}" in
deb)
    scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DDAZOD8O_TESTS=OFF -DDAZOD8O_BENCH=OFF >/dev/null
    cmake --build build-deb --target Dazod8O
    (cd build-deb && cpack -G DEB >/dev/null)
    mkdir -p dist
    rm -f dist/dazod8o_*_amd64.deb
    cp build-deb/dazod8o_*_amd64.deb dist/
    ls dist/dazod8o_*_amd64.deb
    ;;
windows)
    echo "The Windows package is not part of this version yet." >&2
    exit 2
    ;;
*)
    echo "usage: ./package.sh deb|windows" >&2
    exit 2
    ;;
esac
