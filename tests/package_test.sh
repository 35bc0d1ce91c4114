#!/usr/bin/env bash
# The two .debs as a user gets them: built by ./package.sh, lintian-clean,
# unpacked into scratch roots, each holding exactly its files (the window
# program with its menu entry, icons, AppStream data and man page; the logger
# with its man page and service, no GTK), all valid, the service working for
# a plain device name and an escaped /dev/serial/by-id path, and the program
# starting from / without a box.
set -euo pipefail
source="$1"
root=$(mktemp -d)
logroot=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$root" "$logroot" "$log"' EXIT

"$source/package.sh" deb >/dev/null
deb=$(ls "$source"/dist/dazod8o_*_amd64.deb)
logdeb=$(ls "$source"/dist/dazod8o-log_*_amd64.deb)
dpkg -x "$deb" "$root"
dpkg -x "$logdeb" "$logroot"

# Lintian at its default level: any error fails, whatever it says is shown.
if command -v lintian >/dev/null; then
    said=$(lintian "$deb" "$logdeb" 2>&1 | grep -v "running with root privileges" || true)
    [ -z "$said" ] || echo "$said"
    if grep -q "^E: " <<<"$said"; then
        echo "lintian finds errors in the packages"
        exit 1
    fi
else
    echo "lintian is not installed (scripts/packages.sh names it)"
    exit 1
fi

# Each package's files, exactly (folders aside).
files_of() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }
expected_program=$({
    echo usr/bin/dazod8o
    echo usr/share/applications/org.dazod8o.Dazod8O.desktop
    echo usr/share/metainfo/org.dazod8o.Dazod8O.metainfo.xml
    echo usr/share/man/man1/dazod8o.1.gz
    echo usr/share/doc/dazod8o/copyright
    echo usr/share/doc/dazod8o/changelog.Debian.gz
    for picture in "$source"/Ikony/*.bmp; do
        echo "usr/share/dazod8o/Ikony/$(basename "$picture")"
    done
    for size in 16 32 48 64 128 256; do
        echo "usr/share/icons/hicolor/${size}x${size}/apps/dazod8o.png"
    done
} | LC_ALL=C sort)
expected_logger=$(printf '%s\n' usr/bin/dazod8o-log usr/share/man/man1/dazod8o-log.1.gz \
    usr/bin/dazod8o-raport usr/share/man/man1/dazod8o-raport.1.gz \
    usr/lib/systemd/system/dazod8o-log@.service usr/lib/sysusers.d/dazod8o-log.conf \
    usr/share/doc/dazod8o-log/copyright usr/share/doc/dazod8o-log/changelog.Debian.gz |
    LC_ALL=C sort)
if [ "$(files_of "$root")" != "$expected_program" ]; then
    diff <(echo "$expected_program") <(files_of "$root") || true
    echo "the files of $(basename "$deb") are not the expected ones"
    exit 1
fi
if [ "$(files_of "$logroot")" != "$expected_logger" ]; then
    diff <(echo "$expected_logger") <(files_of "$logroot") || true
    echo "the files of $(basename "$logdeb") are not the expected ones"
    exit 1
fi
[ "$(ls "$root"/usr/share/dazod8o/Ikony/*.bmp | wc -l)" -eq 14 ] || { echo "not 14 pictures"; exit 1; }
[ -d "$logroot/etc/dazod8o-log" ] || { echo "no folder for the service's options"; exit 1; }
for page in "$root/usr/share/man/man1/dazod8o.1.gz" "$logroot/usr/share/man/man1/dazod8o-log.1.gz" \
    "$logroot/usr/share/man/man1/dazod8o-raport.1.gz" \
    "$root/usr/share/doc/dazod8o/changelog.Debian.gz"; do
    gzip -t "$page" || { echo "$page is not gzip"; exit 1; }
done
for binary in "$root/usr/bin/dazod8o" "$logroot/usr/bin/dazod8o-log" "$logroot/usr/bin/dazod8o-raport"; do
    file "$binary" | grep -q ", stripped" || { echo "$binary is not stripped"; exit 1; }
done

# Dependencies from the libraries linked: the window's toolkit for the
# program, wx's base library only for the logger.
depends=$(dpkg-deb -f "$deb" Depends)
logdepends=$(dpkg-deb -f "$logdeb" Depends)
grep -q libwxgtk3.2 <<<"$depends" || { echo "no dependencies worked out: $depends"; exit 1; }
grep -q libmosquitto <<<"$logdepends" || { echo "libmosquitto not a dependency: $logdepends"; exit 1; }
grep -q libwxbase3.2 <<<"$logdepends" || { echo "wx base not a dependency: $logdepends"; exit 1; }
# The report command's libharu, the fonts it embeds and its colour profile.
grep -q libhpdf <<<"$logdepends" || { echo "libharu not a dependency: $logdepends"; exit 1; }
grep -q fonts-dejavu-core <<<"$logdepends" || { echo "the report's fonts not a dependency: $logdepends"; exit 1; }
grep -q icc-profiles-free <<<"$logdepends" || { echo "the report's sRGB profile not a dependency: $logdepends"; exit 1; }
if grep -qE "libwxgtk|libgtk" <<<"$logdepends"; then
    echo "the logger's package pulls in GTK: $logdepends"
    exit 1
fi
# The maintainer is the project's own address.
dpkg-deb -f "$deb" Maintainer | grep -q "<dazod8o@users.noreply.github.com>" ||
    { echo "maintainer: $(dpkg-deb -f "$deb" Maintainer)"; exit 1; }
# An older single package held the logger: it is replaced, not fought over.
dpkg-deb -f "$logdeb" Replaces | grep -q "dazod8o (<<" || { echo "the logger replaces nothing"; exit 1; }

# The command runs from the package and speaks Polish.
"$logroot/usr/bin/dazod8o-log" --help | grep -q "Użycie: dazod8o-log" || { echo "dazod8o-log --help"; exit 1; }
"$logroot/usr/bin/dazod8o-log" --help | grep -q -- "--czekaj" || { echo "dazod8o-log --help: no --czekaj"; exit 1; }
"$logroot/usr/bin/dazod8o-raport" --help | grep -q "Użycie: dazod8o-raport" || { echo "dazod8o-raport --help"; exit 1; }
# The account the service runs as, as systemd-sysusers makes it.
if command -v systemd-sysusers >/dev/null; then
    users=$(mktemp -d)
    mkdir -p "$users/etc"
    systemd-sysusers --root="$users" "$logroot/usr/lib/sysusers.d/dazod8o-log.conf" >/dev/null
    grep -q "^dazod8o:" "$users/etc/passwd" || { echo "no account dazod8o"; exit 1; }
    grep -q "^dazod8o:" "$users/etc/group" || { echo "no group dazod8o"; exit 1; }
    rm -rf "$users"
fi
# Its maintainer script, which makes that account on the target.
control=$(mktemp -d)
dpkg-deb -e "$logdeb" "$control"
[ -x "$control/postinst" ] && sh -n "$control/postinst" || { echo "no postinst"; exit 1; }
grep -q "systemd-sysusers dazod8o-log.conf" "$control/postinst" || { echo "postinst: no account"; exit 1; }
rm -rf "$control"
# The service: valid for a plain device name and for a stable by-id path
# escaped as the man page says.
service="$logroot/usr/lib/systemd/system/dazod8o-log@.service"
byid=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
# Its files readable by the group dazod8o (no private folder of a dynamic
# user), the port through dialout, a missing adapter waited for by the
# logger rather than by restarts.
for setting in User=dazod8o Group=dazod8o SupplementaryGroups=dialout StateDirectory=dazod8o-log \
    StateDirectoryMode=0750 UMask=0027 Restart=on-failure RestartPreventExitStatus=2 \
    "LoadCredential=mqtt-haslo:/etc/dazod8o-log/%i.haslo"; do
    grep -qx "$setting" "$service" || { echo "the service lacks $setting"; exit 1; }
done
if grep -q "^DynamicUser" "$service"; then
    echo "the service runs as a dynamic user"
    exit 1
fi
if command -v systemd-analyze >/dev/null; then
    unit=$(mktemp -d)
    cp "$service" "$unit/dazod8o-log@.service"
    for instance in ttyUSB0 "$(systemd-escape --path "$byid")"; do
        problems=$(cd "$unit" && systemd-analyze verify "./dazod8o-log@$instance.service" 2>&1 |
            grep -v "Command 'man " || true)
        [ -z "$problems" ] || { echo "the service as dazod8o-log@$instance: $problems"; exit 1; }
    done
    rm -rf "$unit"
fi
# What its command line becomes for an instance: the unit's ExecStart with
# systemd's "$$" and specifiers put in, the logger standing in by a script
# that prints its arguments.
if command -v systemd-escape >/dev/null; then
    stage=$(mktemp -d)
    printf '#!/bin/sh\nfor a; do printf "<%%s>" "$a"; done\n' >"$stage/logger"
    chmod +x "$stage/logger"
    mkdir -p "$stage/etc"
    : >"$stage/etc/ttyUSB0.conf"
    command=$(sed -n '/^ExecStart=/,/%i.conf$/p' "$service" | sed 's/^ExecStart=//' |
        sed -e ':a' -e '/\\$/{N;s/\\\n/ /;ba}')
    run_instance() {
        local escaped=$1 plain c
        plain=$(systemd-escape --unescape -- "$escaped")
        c=${command//\$\$/\$}
        c=${c//%I/"'$plain'"}
        c=${c//%i/"'$escaped'"}
        c=${c//\/usr\/bin\/dazod8o-log/$stage/logger}
        c=${c//\/etc\/dazod8o-log/$stage/etc}
        STATE_DIRECTORY=/var/lib/dazod8o-log CREDENTIALS_DIRECTORY=/run/c eval "$c"
    }
    tail="<--czekaj><--cicho>"
    want="<--ustawienia><$stage/etc/ttyUSB0.conf><--port></dev/ttyUSB0>$tail"
    want+="<--plik></var/lib/dazod8o-log/ttyUSB0.csv><--haslo-plik></run/c/mqtt-haslo>"
    got=$(run_instance ttyUSB0)
    [ "$got" = "$want" ] || { echo "dazod8o-log@ttyUSB0 runs: $got"; exit 1; }
    want="<--port><$byid>$tail<--plik></var/lib/dazod8o-log/${byid##*/}.csv>"
    want+="<--haslo-plik></run/c/mqtt-haslo>"
    got=$(run_instance "$(systemd-escape --path "$byid")")
    [ "$got" = "$want" ] || { echo "dazod8o-log@ (by-id) runs: $got"; exit 1; }
    rm -rf "$stage"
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
echo "packages $(basename "$deb") and $(basename "$logdeb") check out; the program starts from /"
