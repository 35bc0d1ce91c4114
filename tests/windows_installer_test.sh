#!/usr/bin/env bash
# The Windows installer as a user runs it: built by ./package.sh windows beside
# the zip, run silently in a fresh 64-bit Wine prefix, it puts the zip's files
# into Program Files, its Start-menu entries and its uninstall key in place;
# the program started from its menu entry finds the simulated thermometer on
# COM1; the console entry shows the logging command's options; the uninstaller
# named in the key removes what was installed and nothing of the user's.
#   windows_installer_test.sh SOURCE_DIR SIM
set -euo pipefail
src=$1 sim=$2
cd "$src"
./package.sh windows >/dev/null
setup=$(ls dist/Dazod8O-*-windows-x64-setup.exe)
zip=$(ls dist/Dazod8O-*-windows-x64.zip)
version=$(sed -n 's/^project(Dazod8O VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d /tmp/dazod8o-setup.XXXXXX)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

file "$setup" | grep -q 'PE32+ executable (GUI) x86-64' || fail "$(file "$setup")"
echo "installer: $(du -k "$setup" | cut -f1) KB, zip: $(du -k "$zip" | cut -f1) KB"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver
"$wine" wineboot --init >/dev/null 2>&1
"$wineserver" -w
unix() { "$wine" winepath -u "$1" 2>/dev/null; }
windows() { "$wine" winepath -w "$1" 2>/dev/null; }
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dazod8O'

start=$(date +%s)
"$wine" "$setup" /S >/dev/null 2>&1 || fail "the installer failed"
"$wineserver" -w
echo "silent install: $(($(date +%s) - start)) s"

# The same files as the zip, and the uninstaller.
dir=$(unix 'C:\Program Files\Dazod8O')
unzip -q "$zip" -d "$work/zip"
expected=$( (cd "$work/zip/Dazod8O" && find . -type f && echo ./Odinstaluj.exe) | LC_ALL=C sort)
installed=$( (cd "$dir" && find . -type f) | LC_ALL=C sort)
[ "$installed" = "$expected" ] || fail "installed files differ from the zip's:
$(diff <(echo "$expected") <(echo "$installed"))"
(cd "$work/zip/Dazod8O" && find . -type f \( -exec cmp -s {} "$dir/{}" \; -o -print \)) | grep . &&
    fail "installed files differ in content from the zip's"

# The uninstall key, with what the list of programs shows.
reg=$("$wine" reg query "$key" 2>/dev/null | tr -d '\r') || fail "no uninstall key"
for value in "DisplayName    REG_SZ    Dazod8O" "DisplayVersion    REG_SZ    $version" \
    "Publisher    REG_SZ    Dazod8O" "InstallLocation    REG_SZ    C:\\Program Files\\Dazod8O" \
    "UninstallString    REG_SZ    \"C:\\Program Files\\Dazod8O\\Odinstaluj.exe\"" \
    "QuietUninstallString    REG_SZ    \"C:\\Program Files\\Dazod8O\\Odinstaluj.exe\" /S" \
    "DisplayIcon    REG_SZ    C:\\Program Files\\Dazod8O\\Dazod8O.exe,0" \
    "NoModify    REG_DWORD    0x1" "NoRepair    REG_DWORD    0x1"; do
    grep -qxF "    $value" <<<"$reg" || fail "the key lacks \"$value\":
$reg"
done
size=$(sed -n 's/^ *EstimatedSize *REG_DWORD *//p' <<<"$reg")
[ $((size)) -gt 1000 ] || fail "EstimatedSize $size"

# The Start menu, for every user.
menu=$(unix 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Dazod8O')
program_lnk="$menu/Dazod8O.lnk"
logger_lnk="$menu/Dazod8O - zapis bez okna (wiersz poleceń).lnk"
readme_lnk="$menu/Dazod8O - przeczytaj (CZYTAJ.txt).lnk"
for lnk in "$program_lnk" "$logger_lnk" "$readme_lnk"; do
    [ -f "$lnk" ] || fail "no $lnk: $(ls "$menu" 2>&1)"
done
[ "$(ls "$menu" | wc -l)" -eq 3 ] || fail "not three menu entries: $(ls "$menu")"

# The console entry: cmd.exe /k with the logging command's options. Run with
# /c instead, so it ends, from a batch file, so cmd reads its quotes itself.
args=$(strings -el "$logger_lnk" | grep -o '/k .*') || fail "the console entry runs no cmd /k"
printf '@%s\r\n' "${args#/k }" >"$work/console.bat"
help=$("$wine" cmd.exe /c "$(windows "$work/console.bat")" 2>/dev/null | tr -d '\r')
grep -q -- '--plik' <<<"$help" || fail "the console entry showed no options: $help"
echo "the console entry: $(head -1 <<<"$help")"

# COM1 the simulator; the program started from its menu entry finds it.
"$sim" --verbose >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^PORT ' "$work/sim.log" && break; sleep 0.05; done
pty=$(sed -n 's/^PORT //p' "$work/sim.log" | head -1)
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$pty" /f >/dev/null 2>&1
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
"$wine" start /unix "$program_lnk" >/dev/null 2>&1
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
echo "the installed program, started from the Start menu, found the thermometer on COM1"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true

# A file of the user's beside the program's, and one in its pictures' folder.
echo "%PDF-1.4" >"$dir/pomiary.pdf"
echo "moje" >"$dir/Ikony/moje.bmp"

# The uninstaller as the list of programs runs it, silently. It copies itself
# to the temporary folder and runs from there: wait for every Wine process.
quiet=$(sed -n 's/^ *QuietUninstallString *REG_SZ *//p' <<<"$reg")
echo "@$quiet" >"$work/uninstall.bat"
start=$(date +%s)
"$wine" cmd.exe /c "$(windows "$work/uninstall.bat")" >/dev/null 2>&1 ||
    fail "the uninstaller failed"
"$wineserver" -w
echo "silent uninstall: $(($(date +%s) - start)) s"

left=$( (cd "$dir" && find . | LC_ALL=C sort) | tr '\n' ' ')
[ "$left" = ". ./Ikony ./Ikony/moje.bmp ./pomiary.pdf " ] ||
    fail "after the uninstaller the folder holds: $left"
[ ! -e "$menu" ] || fail "the Start-menu folder is still there: $(ls "$menu")"
"$wine" reg query "$key" >/dev/null 2>&1 && fail "the uninstall key is still there"
echo "uninstalled: the program's files, menu and key gone, the user's pomiary.pdf and moje.bmp kept"
