#!/usr/bin/env bash
# Builds, once per machine, what the Windows programs link with: zlib, libpng,
# wxWidgets for Windows (wxMSW), libmosquitto, libxlsxwriter, libharu and libcurl, cross-compiled
# with mingw-w64 from Debian's source packages, as static libraries. The result is cached outside
# the clone; the script prints the folder whose bin/wx-config the build uses.
#   DAZOD8O_WIN_CACHE=/path   where the cache lives (default ~/.cache/dazod8o-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${WINDOWS_BUILD_PACKAGES[@]}" >&2

cache=${DAZOD8O_WIN_CACHE:-$HOME/.cache/dazod8o-windows}
prefix=$cache/prefix
host=x86_64-w64-mingw32
# One stamp per part: a cache made before a part was added gains just that part.
wx_stamp=$prefix/.built-wx-3.2
mosquitto_stamp=$prefix/.built-mosquitto-2.0
xlsxwriter_stamp=$prefix/.built-xlsxwriter-1.1
hpdf_stamp=$prefix/.built-hpdf-2.3
curl_stamp=$prefix/.built-curl-7.88
if [ -f "$wx_stamp" ] && [ -f "$mosquitto_stamp" ] && [ -f "$xlsxwriter_stamp" ] &&
    [ -f "$hpdf_stamp" ] && [ -f "$curl_stamp" ]; then
    echo "$prefix"
    exit 0
fi
mkdir -p "$cache/src" "$prefix"
jobs=$(nproc)

# Debian's source packages: the sources file for them names the main suites
# only (the security suite's source files may be missing).
fetch_sources() {
    if ! apt-get source --download-only --print-uris "$@" >/dev/null 2>&1; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "Source packages are not reachable; as root, add a deb-src entry and" \
                 "run apt-get update." >&2
            exit 1
        fi
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            sed -n '1,/^$/p' /etc/apt/sources.list.d/debian.sources |
                sed 's/^Types: deb$/Types: deb-src/' >/etc/apt/sources.list.d/dazod8o-sources.sources
        else
            echo "deb-src http://deb.debian.org/debian bookworm main" \
                >/etc/apt/sources.list.d/dazod8o-sources.list
        fi
        apt-get update -qq
    fi
    (cd "$cache/src" && apt-get source --download-only "$@" >/dev/null)
}

unpack() { # package-name-glob -> the unpacked folder
    local dsc
    dsc=$(ls "$cache/src"/$1_*.dsc | head -1)
    local dir=$cache/src/unpacked-$(basename "$dsc" .dsc)
    if [ ! -d "$dir" ]; then
        dpkg-source --no-check -x "$dsc" "$dir" >/dev/null
    fi
    echo "$dir"
}

have_source() { ls "$cache/src"/$1_*.dsc >/dev/null 2>&1; }
needed=()
for package in wxwidgets3.2 zlib libpng1.6 mosquitto libxlsxwriter curl; do
    have_source $package || needed+=($package)
done
[ ${#needed[@]} -eq 0 ] || fetch_sources "${needed[@]}"
# libharu's Debian part has been missing from the mirror at times while its
# original tarball was there: that tarball alone builds too.
if ! have_source libharu && ! ls "$cache/src"/libharu_*.orig.tar.* >/dev/null 2>&1; then
    fetch_sources libharu || true
    ls "$cache/src"/libharu_*.orig.tar.* >/dev/null 2>&1 ||
        { echo "libharu's source package could not be downloaded" >&2; exit 1; }
fi

if [ ! -f "$wx_stamp" ]; then
    start=$(date +%s)
    echo "== zlib for Windows" >&2
    zlib=$(unpack zlib)
    mkdir -p "$cache/build-zlib"
    (cd "$cache/build-zlib" &&
        CHOST=$host CC=$host-gcc-posix "$zlib/configure" --static --prefix="$prefix" >/dev/null &&
        make -j"$jobs" libz.a >/dev/null && make install >/dev/null)

    echo "== libpng for Windows" >&2
    png=$(unpack libpng1.6)
    mkdir -p "$cache/build-png"
    (cd "$cache/build-png" &&
        "$png/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
            CC=$host-gcc-posix CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >/dev/null &&
        make -j"$jobs" >/dev/null && make install >/dev/null)

    echo "== wxWidgets for Windows (takes a while, once)" >&2
    wx=$(unpack wxwidgets3.2)
    mkdir -p "$cache/build-wx"
    (cd "$cache/build-wx" &&
        "$wx/configure" --host=$host --prefix="$prefix" --disable-shared --with-msw \
            --with-zlib=sys --with-libpng=sys --without-libjpeg --without-libtiff --without-expat \
            --with-regex=no --disable-svg --without-opengl --disable-webview --disable-mediactrl \
            --disable-xrc --disable-html --disable-richtext --disable-stc --disable-propgrid \
            --disable-ribbon --disable-aui \
            CC=$host-gcc-posix CXX=$host-g++-posix CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >/dev/null &&
        make -j"$jobs" >/dev/null && make install >/dev/null)
    echo "wxWidgets for Windows built in $(( $(date +%s) - start )) s" >&2
    touch "$wx_stamp"
fi

if [ ! -f "$mosquitto_stamp" ]; then
    # The client library only. Its DLL target cannot link here (it names an
    # MSVC pthreads path), so only the static one is built and copied by hand.
    echo "== libmosquitto for Windows" >&2
    mosquitto=$(unpack mosquitto)
    rm -rf "$cache/build-mosquitto"
    cmake -S "$mosquitto" -B "$cache/build-mosquitto" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF -DWITH_EC=OFF -DWITH_SOCKS=OFF -DWITH_SRV=OFF \
        -DWITH_CJSON=OFF -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_PLUGINS=OFF -DWITH_CLIENTS=OFF \
        -DWITH_LIB_CPP=OFF -DDOCUMENTATION=OFF -DWITH_STATIC_LIBRARIES=ON -DWITH_THREADING=ON \
        >/dev/null
    cmake --build "$cache/build-mosquitto" --target libmosquitto_static >/dev/null
    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$cache/build-mosquitto/lib/libmosquitto_static.a" "$prefix/lib/"
    cp "$mosquitto/include/mosquitto.h" "$mosquitto/include/mqtt_protocol.h" "$prefix/include/"
    touch "$mosquitto_stamp"
fi

if [ ! -f "$xlsxwriter_stamp" ]; then
    # Numbers through its own dtoa: the C library's printf would follow the
    # user's locale and write "21,5".
    echo "== libxlsxwriter for Windows" >&2
    xlsxwriter=$(unpack libxlsxwriter)
    rm -rf "$cache/build-xlsxwriter"
    cmake -S "$xlsxwriter" -B "$cache/build-xlsxwriter" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
        -DBUILD_EXAMPLES=OFF -DUSE_DTOA_LIBRARY=ON \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" >/dev/null
    cmake --build "$cache/build-xlsxwriter" >/dev/null
    cmake --install "$cache/build-xlsxwriter" >/dev/null
    touch "$xlsxwriter_stamp"
fi

if [ ! -f "$hpdf_stamp" ]; then
    # Installed as libhpdf.a beside hpdf.h, so the build finds it as it finds
    # Debian's libhpdf.so (there is no pkg-config file for it).
    echo "== libharu for Windows" >&2
    hpdf=
    if have_source libharu; then hpdf=$(unpack libharu 2>/dev/null) || hpdf=; fi
    if [ ! -f "$hpdf/CMakeLists.txt" ]; then
        hpdf=$cache/src/unpacked-libharu-orig
        mkdir -p "$hpdf"
        tar -xf "$(ls "$cache/src"/libharu_*.orig.tar.* | head -1)" -C "$hpdf" --strip-components=1
    fi
    rm -rf "$cache/build-hpdf"
    cmake -S "$hpdf" -B "$cache/build-hpdf" -G Ninja -Wno-deprecated --log-level=WARNING \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DLIBHPDF_EXAMPLES=OFF \
        -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DPNG_PNG_INCLUDE_DIR="$prefix/include" -DPNG_LIBRARY="$prefix/lib/libpng16.a" >/dev/null
    cmake --build "$cache/build-hpdf" --target hpdfs >/dev/null
    mkdir -p "$prefix/lib" "$prefix/include"
    cp "$cache/build-hpdf/src/libhpdfs.a" "$prefix/lib/libhpdf.a"
    cp "$hpdf"/include/hpdf*.h "$prefix/include/"
    # Debian's source carries the configured header; the bare tarball leaves it to the build.
    [ -f "$hpdf/include/hpdf_config.h" ] || cp "$cache/build-hpdf/include/hpdf_config.h" "$prefix/include/"
    touch "$hpdf_stamp"
fi

if [ ! -f "$curl_stamp" ]; then
    # Mail (SMTP, SMTPS, STARTTLS) and HTTP(S) with Windows' own TLS (Schannel), so
    # nothing else is built for TLS. Debian's last two patches rename the library for
    # its GnuTLS and NSS packages: undone on a fresh copy, then autoreconf, since
    # they patch Makefile.am. Only lib is built: the curl tool and docs are not needed.
    echo "== libcurl for Windows" >&2
    start=$(date +%s)
    curl=$cache/src/unpacked-curl-windows
    rm -rf "$curl" "$cache/build-curl"
    dpkg-source --no-check -x "$(ls "$cache/src"/curl_*.dsc | head -1)" "$curl" >/dev/null
    (cd "$curl" && patch -R -p1 -s <debian/patches/99_nss.patch &&
        patch -R -p1 -s <debian/patches/90_gnutls.patch && autoreconf -fi >/dev/null 2>&1)
    # configure's output goes to a file, shown if it fails: the mingw compiler's
    # version "12-posix" makes curl's version test print shell errors that cost
    # only warning flags.
    mkdir -p "$cache/build-curl"
    (cd "$cache/build-curl" &&
        "$curl/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
            --with-schannel --without-openssl --without-zlib --without-brotli --without-zstd \
            --without-libpsl --without-nghttp2 --without-libidn2 --without-winidn \
            --without-librtmp --without-libssh2 --without-libgsasl --disable-pthreads \
            --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet \
            --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-gopher \
            --disable-mqtt --disable-ftp --disable-file --disable-manual --disable-ntlm-wb \
            CC=$host-gcc-posix >configure.out 2>&1) ||
        { tail -n 20 "$cache/build-curl/configure.out" >&2; exit 1; }
    make -C "$cache/build-curl/lib" -j"$jobs" >/dev/null
    make -C "$cache/build-curl/include" install >/dev/null
    mkdir -p "$prefix/lib"
    cp "$cache/build-curl/lib/.libs/libcurl.a" "$prefix/lib/"
    echo "libcurl for Windows built in $(( $(date +%s) - start )) s" >&2
    touch "$curl_stamp"
fi
echo "$prefix"
