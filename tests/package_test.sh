#!/usr/bin/env bash
# The .deb as a user gets it: built by ./package.sh, unpacked into a scratch
# root, holding the program, its menu entry, icons, AppStream data and man
# page, all valid, and the program starting from / without a box.
set -euo pipefail
source="$1"
root=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$root" "$log"' EXIT

"$source/package.sh" deb >/dev/null
deb=$(ls "$source"/dist/dazod8o_*_amd64.deb)
dpkg -x "$deb" "$root"

missing=0
for file in usr/bin/dazod8o usr/bin/dazod8o-log usr/share/man/man1/dazod8o-log.1 \
    usr/bin/dazod8o-raport usr/share/man/man1/dazod8o-raport.1 \
    usr/lib/systemd/system/dazod8o-log@.service etc/default/dazod8o-log \
    usr/share/applications/org.dazod8o.Dazod8O.desktop \
    usr/share/metainfo/org.dazod8o.Dazod8O.metainfo.xml \
    usr/share/man/man1/dazod8o.1 \
    usr/share/dazod8o/Ikony/polacz.bmp usr/share/dazod8o/Ikony/termometr_8.bmp \
    usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/dazod8o.png; do
    if [ ! -e "$root/$file" ] && [ ! -e "$root/$file.gz" ]; then
        echo "missing from the package: $file"
        missing=1
    fi
done
[ "$(ls "$root"/usr/share/dazod8o/Ikony/*.bmp | wc -l)" -eq 14 ] || { echo "not 14 pictures"; missing=1; }
[ "$missing" -eq 0 ] || exit 1
dpkg-deb -f "$deb" Depends | grep -q libwxgtk3.2 || { echo "no dependencies worked out"; exit 1; }

dpkg-deb -f "$deb" Depends | grep -q libmosquitto || { echo "libmosquitto not a dependency"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libhpdf || { echo "libharu not a dependency"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q fonts-dejavu-core || { echo "the report's fonts not a dependency"; exit 1; }
dpkg-deb -I "$deb" conffiles | grep -qx /etc/default/dazod8o-log || { echo "options not a conffile"; exit 1; }
# The command runs from the package and speaks Polish; the service is valid.
"$root/usr/bin/dazod8o-log" --help | grep -q "Użycie: dazod8o-log" || { echo "dazod8o-log --help"; exit 1; }
"$root/usr/bin/dazod8o-raport" --help | grep -q "Użycie: dazod8o-raport" || { echo "dazod8o-raport --help"; exit 1; }
if command -v systemd-analyze >/dev/null; then
    unit=$(mktemp -d)
    sed "s|/usr/bin/dazod8o-log|$root/usr/bin/dazod8o-log|" \
        "$root/usr/lib/systemd/system/dazod8o-log@.service" >"$unit/dazod8o-log@.service"
    problems=$(cd "$unit" && systemd-analyze verify ./dazod8o-log@ttyUSB0.service 2>&1 |
        grep -v "Command 'man " || true)
    rm -rf "$unit"
    [ -z "$problems" ] || { echo "the service: $problems"; exit 1; }
fi
desktop-file-validate "$root/usr/share/applications/org.dazod8o.Dazod8O.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.dazod8o.Dazod8O.metainfo.xml" >/dev/null

# Started from / as from the menu: a window, and no box beside it (with a
# data folder of its own: a recording left behind elsewhere would be offered).
data_home=$(mktemp -d)
(cd / && XDG_DATA_HOME=$data_home exec "$root/usr/bin/dazod8o") >"$log" 2>&1 &
pid=$!
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
    cat "$log"
    echo "the installed program ended by itself"
    exit 1
fi
windows=$(xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | sort -u || true)
kill "$pid"
wait "$pid" 2>/dev/null || true
if [ "$windows" != "Dazod8O" ]; then
    echo "windows shown: $windows"
    exit 1
fi
if grep -E "CRITICAL|Gtk-WARNING|Error" "$log"; then
    echo "the installed program complained at start-up"
    exit 1
fi
rm -rf "$data_home"
echo "package $(basename "$deb") installs and starts from /"
