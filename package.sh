#!/usr/bin/env bash
# Builds a package of the program into dist/.
#   ./package.sh deb       dist/dazod8o_<version>-1_amd64.deb (the window program) and
#                          dist/dazod8o-log_<version>-1_amd64.deb (the logger and its
#                          service); CPack, dependencies by shlibdeps, stripped,
#                          built with Debian's hardening flags
#   ./package.sh windows   dist/Dazod8O-<version>-windows-x64.zip: one static Dazod8O.exe,
#                          the logging command dazod8o-log.exe, the report command
#                          dazod8o-raport.exe (when the build has the report), its pictures, the
#                          report's fonts (fonty/, with their licence) and a
#                          short Polish CZYTAJ.txt (cross-built with
#                          mingw-w64; wxWidgets for Windows is built once per machine)
#                          and beside it the installer Dazod8O-<version>-windows-x64-setup.exe
#                          (NSIS) with the same files
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh

case "${1:-}" in
deb)
    scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    # Hardened as Debian builds its packages: for this build only, the test
    # builds keep their own flags.
    cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DDAZOD8O_TESTS=OFF -DDAZOD8O_BENCH=OFF \
        "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security -fPIE" \
        "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro,-z,now -pie" >/dev/null
    cmake --build build-deb --target Dazod8O dazod8o-log dazod8o-raport
    rm -f build-deb/dazod8o*_amd64.deb
    (cd build-deb && cpack -G DEB >/dev/null)
    mkdir -p dist
    rm -f dist/dazod8o_*_amd64.deb dist/dazod8o-log_*_amd64.deb
    cp build-deb/dazod8o_*_amd64.deb build-deb/dazod8o-log_*_amd64.deb dist/
    ls dist/dazod8o_*_amd64.deb dist/dazod8o-log_*_amd64.deb
    ;;
windows)
    scripts/ensure-packages.sh "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" \
        "${WINDOWS_BUILD_PACKAGES[@]}"
    prefix=$(scripts/windows-toolkit.sh)
    cmake -S . -B build-windows-release -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=Release -DwxWidgets_CONFIG_EXECUTABLE="$prefix/bin/wx-config" \
        -DDAZOD8O_TESTS=OFF -DDAZOD8O_BENCH=OFF >/dev/null
    programs=(Dazod8O dazod8o-log)
    # The report command, once the build has one.
    if grep -q '^build dazod8o-raport\.exe:' build-windows-release/build.ninja; then
        programs+=(dazod8o-raport)
    fi
    cmake --build build-windows-release --target "${programs[@]}"
    version=$(sed -n 's/^project(Dazod8O VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    name=Dazod8O-$version-windows-x64
    stage=build-windows-release/stage/Dazod8O
    rm -rf build-windows-release/stage
    mkdir -p "$stage/Ikony" "$stage/pl"
    x86_64-w64-mingw32-strip -o "$stage/Dazod8O.exe" build-windows-release/Dazod8O.exe
    for program in "${programs[@]:1}"; do
        x86_64-w64-mingw32-strip -o "$stage/$program.exe" "build-windows-release/$program.exe"
    done
    cp Ikony/*.bmp "$stage/Ikony/"
    sed 's/$/\r/' packaging/windows/CZYTAJ.txt >"$stage/CZYTAJ.txt"
    # The toolkit's own texts in Polish (the Yes and No of the boxes).
    cp /usr/share/locale/pl/LC_MESSAGES/wxstd-3.2.mo "$stage/pl/"
    # The PDF report's fonts (Windows has no DejaVu), looked for beside the program.
    mkdir -p "$stage/fonty"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
        /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$stage/fonty/"
    sed 's/$/\r/' /usr/share/doc/fonts-dejavu-core/copyright >"$stage/fonty/LICENSE.txt"
    # Beside them the sRGB profile that makes the report PDF/A (ICC version 2).
    cp /usr/share/color/icc/sRGB.icc "$stage/fonty/"
    sed 's/$/\r/' /usr/share/doc/icc-profiles-free/copyright >"$stage/fonty/sRGB-LICENSE.txt"
    # Everything above is in the stage folder; the zip and the installer both
    # take it whole, so a file added there is in both.
    mkdir -p dist
    rm -f dist/Dazod8O-*-windows-x64.zip dist/Dazod8O-*-windows-x64-setup.exe
    (cd build-windows-release/stage && zip -qr "../../dist/$name.zip" Dazod8O)
    scripts/nsis-files.sh "$stage" >build-windows-release/installer-files.nsh
    makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" \
        -DFILES="$PWD/build-windows-release/installer-files.nsh" -DICON="$PWD/app/aaaa.ico" \
        -DSIZE_KB="$(du -sk "$stage" | cut -f1)" -DOUTFILE="$PWD/dist/$name-setup.exe" \
        packaging/windows/dazod8o.nsi >/dev/null
    ls "dist/$name.zip" "dist/$name-setup.exe"
    ;;
*)
    echo "usage: ./package.sh deb|windows" >&2
    exit 2
    ;;
esac
