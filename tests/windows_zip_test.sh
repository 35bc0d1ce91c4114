#!/usr/bin/env bash
# The Windows zip as a user gets it: built by ./package.sh windows, holding one
# static program with its icon and version, its pictures and CZYTAJ.txt;
# unpacked into a fresh Wine prefix it starts, and its search finds the
# simulated thermometer on COM1 with the probe at 19200 baud.
#   windows_zip_test.sh SOURCE_DIR SIM
set -euo pipefail
src=$1 sim=$2
cd "$src"
./package.sh windows >/dev/null
zip=$(ls dist/Dazod8O-*-windows-x64.zip)
work=$(mktemp -d /tmp/dazod8o-zip.XXXXXX)
sim_pid= app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

unzip -q "$zip" -d "$work/unpacked"
dir=$work/unpacked/Dazod8O
exe=$dir/Dazod8O.exe
[ -f "$exe" ] || fail "no Dazod8O.exe in the zip"
[ "$(ls "$dir/Ikony"/*.bmp | wc -l)" -eq 14 ] || fail "not the 14 pictures"
grep -q "COM1" "$dir/CZYTAJ.txt" || fail "CZYTAJ.txt says nothing of the ports"
[ -z "$(find "$dir" -iname '*.dll')" ] || fail "DLLs beside the program"
file "$exe" | grep -q 'PE32+ executable (GUI) x86-64' || fail "$(file "$exe")"
file "$dir/dazod8o-log.exe" | grep -q 'PE32+ executable (console) x86-64' ||
    fail "no console dazod8o-log.exe in the zip"
# Only the system's own DLLs are imported.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/.*DLL Name: //p' | tr 'A-Z' 'a-z')
for dll in $imports; do
    case $dll in
    kernel32.dll | user32.dll | gdi32.dll | comdlg32.dll | comctl32.dll | advapi32.dll | \
        shell32.dll | shlwapi.dll | ole32.dll | oleaut32.dll | uuid.dll | rpcrt4.dll | \
        winspool.drv | winmm.dll | uxtheme.dll | version.dll | ws2_32.dll | oleacc.dll | \
        msvcrt.dll | imm32.dll | msimg32.dll | gdiplus.dll | api-ms-win-*) ;;
    # TLS of mail and web hooks through Schannel: part of Windows since Vista.
    crypt32.dll | bcrypt.dll | secur32.dll) ;;
    *) fail "imports $dll" ;;
    esac
done
strings -el "$exe" | grep -qx "AAAA" || fail "no icon resource named aaaa"
version=$(sed -n 's/^project(Dazod8O VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
strings -el "$exe" | grep -qx "$version" || fail "no version $version in the resources"
echo "zip: $(du -k "$zip" | cut -f1) KB, program $(du -k "$exe" | cut -f1) KB, imports: $imports"

# A fresh Wine prefix, COM1 the simulator.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
start=$(date +%s)
"$wine" wineboot --init >/dev/null 2>&1
/usr/lib/wine/wineserver -w
echo "fresh Wine prefix: $(( $(date +%s) - start )) s"
"$sim" --verbose >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^PORT ' "$work/sim.log" && break; sleep 0.05; done
pty=$(sed -n 's/^PORT //p' "$work/sim.log" | head -1)
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$pty" /f >/dev/null 2>&1
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true

(cd "$dir" && exec "$wine" Dazod8O.exe) >/dev/null 2>&1 &
app_pid=$!
wid=
for _ in $(seq 120); do
    wid=$(xdotool search --onlyvisible --name '^Dazod8O$' 2>/dev/null | head -1) && [ -n "$wid" ] && break
    sleep 0.5
done
[ -n "$wid" ] || fail "the program's window did not appear"
sleep 2
# The search tool: the first on the toolbar.
xdotool mousemove --window "$wid" 21 21 click 1
for _ in $(seq 60); do grep -q '^REQUEST 19200 >T$' "$work/sim.log" && break; sleep 0.25; done
grep -q '^REQUEST 19200 >T$' "$work/sim.log" || { cat "$work/sim.log"; fail "no probe reached the thermometer"; }
grep -m1 '^HEARD' "$work/sim.log" | grep -q '^HEARD 19200 8N1 >T' ||
    fail "the first bytes were not the probe at 19200 8N1: $(grep -m1 '^HEARD' "$work/sim.log")"
# The measure tool, second on the toolbar: one more request.
sleep 1
xdotool mousemove --window "$wid" 57 21 click 1
for _ in $(seq 40); do [ "$(grep -c '^REQUEST 19200 >T$' "$work/sim.log")" -ge 2 ] && break; sleep 0.25; done
[ "$(grep -c '^REQUEST 19200 >T$' "$work/sim.log")" -ge 2 ] || fail "no measurement request"
sleep 1
import -window "$wid" "$src/build/windows-zip-program.png" 2>/dev/null || true
echo "the unpacked program found the thermometer on COM1 and asked for a measurement"
