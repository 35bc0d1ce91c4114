#!/usr/bin/env bash
# The PDF report in the Windows build: the zip from ./package.sh windows
# carries dazod8o-raport.exe and, in fonty/, DejaVu Sans and its bold and the
# sRGB profile with their licences. Under Wine the zip's command, started from
# another folder, writes a PDF/A report of a recording whose sensors have
# Polish names; pdftotext reads them back letter for letter and both fonts are
# embedded. Without fonty/ it says so and writes nothing. Unpacked into a
# folder named with Polish letters, it still finds the fonts there, reads and
# writes files in that folder and takes a Polish title from the command line.
#   windows_pdf_test.sh SOURCE_DIR
set -euo pipefail
src=$1
cd "$src"
./package.sh windows >/dev/null
zip=$(ls dist/Dazod8O-*-windows-x64.zip)
work=$(mktemp -d /tmp/dazod8o-pdf.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

unzip -q "$zip" -d "$work/unpacked"
dir=$work/unpacked/Dazod8O
fonts=/usr/share/fonts/truetype/dejavu
for font in DejaVuSans.ttf DejaVuSans-Bold.ttf; do
    cmp -s "$dir/fonty/$font" "$fonts/$font" || fail "fonty/$font is not Debian's $font"
done
cmp -s "$dir/fonty/sRGB.icc" /usr/share/color/icc/sRGB.icc || fail "fonty/sRGB.icc is not Debian's sRGB.icc"
[ "$(ls "$dir/fonty" | LC_ALL=C sort | tr '\n' ' ')" = "DejaVuSans-Bold.ttf DejaVuSans.ttf LICENSE.txt sRGB-LICENSE.txt sRGB.icc " ] ||
    fail "fonty/ holds: $(ls "$dir/fonty")"
[ "$(tr -d '\r' <"$dir/fonty/LICENSE.txt")" = "$(cat /usr/share/doc/fonts-dejavu-core/copyright)" ] ||
    fail "fonty/LICENSE.txt is not the fonts' licence"
[ "$(tr -d '\r' <"$dir/fonty/sRGB-LICENSE.txt")" = "$(cat /usr/share/doc/icc-profiles-free/copyright)" ] ||
    fail "fonty/sRGB-LICENSE.txt is not the profile's licence"
grep -q 'Bitstream Vera' "$dir/fonty/LICENSE.txt" || fail "no Bitstream Vera licence in LICENSE.txt"
file "$dir/dazod8o-raport.exe" | grep -q 'PE32+ executable (console) x86-64' ||
    fail "no console dazod8o-raport.exe in the zip"
# libharu, libpng and zlib are linked in: only the system's own DLLs are imported
# (bcrypt: the system's SHA-256 of the sources).
for dll in $(x86_64-w64-mingw32-objdump -p "$dir/dazod8o-raport.exe" | sed -n 's/.*DLL Name: //p'); do
    case ${dll,,} in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ole32.dll | bcrypt.dll) ;;
    *) fail "dazod8o-raport.exe imports $dll" ;;
    esac
done

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=${DAZOD8O_WINEPREFIX:-$HOME/.cache/dazod8o-windows/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8 # file names with Polish letters reach Wine as they are
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
fi
winpath() { echo "Z:${1//\//\\}"; }

# An hour's recording as the program leaves one (rows, their times) and the
# sensors' names in the settings, in UTF-8.
mkdir "$work/in" "$work/elsewhere"
python3 - "$work/in" <<'PY'
import datetime, pathlib, sys
folder = pathlib.Path(sys.argv[1])
start = datetime.datetime(2027, 1, 4, 8, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))
rows, times = [], []
for i in range(60):
    t = start + datetime.timedelta(minutes=i)
    cells = [f"N:{i + 1:04d}", "Time:" + t.strftime("%H:%M:%S")]
    for n, tenths in enumerate((-190 + i % 7, 50 + i % 5)):
        cells.append(f"T{n + 1}={'-' if tenths < 0 else '+'}{abs(tenths) // 10}.{abs(tenths) % 10}C")
    cells += [f"T{n}=-----C" for n in range(3, 9)]
    rows.append("".join(c + ";" for c in cells))
    times.append(t.isoformat(timespec="milliseconds"))
(folder / "zapis.txt").write_text("".join(rows), encoding="latin-1")
(folder / "zapis.czasy").write_text("\r\n".join(times) + "\r\n")
(folder / "ustawienia.ini").write_text(
    "[Czujniki]\nT1=zamrażarka\nT2=lodówka leków\n", encoding="utf-8")
PY
report() { # OUTPUT.pdf -> the zip's command over the recording, from another folder
    (cd "$work/elsewhere" && "$wine" "$(winpath "$dir")\\dazod8o-raport.exe" \
        "$(winpath "$work/in")\\zapis.txt" -o "$(winpath "$work")\\$1" \
        --ustawienia "$(winpath "$work/in")\\ustawienia.ini" --czujniki 1,2 \
        --tytul "Chlodnia nr 2")
}
status=0
report raport.pdf >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.txt"; fail "exit code $status"; }
head -c 5 "$work/raport.pdf" | grep -q '^%PDF-' || fail "not a PDF"
# poppler reads libharu's ToUnicode map with a warning and still right.
text=$(pdftotext -enc UTF-8 "$work/raport.pdf" - 2>/dev/null)
for line in "Chlodnia nr 2" "T1 zamrażarka" "T2 lodówka leków" "Liczba odczytów:"; do
    grep -qxF "$line" <<<"$text" || { echo "$text"; fail "\"$line\" not read back"; }
done
embedded=$(pdffonts "$work/raport.pdf" 2>/dev/null | awk 'NR > 2 && $(NF-4) == "yes" {print $1}' |
    sed 's/^[A-Z]*+//; s/,.*//' | LC_ALL=C sort -u | tr '\n' ' ')
[ "$embedded" = "DejaVuSans DejaVuSans-Bold " ] || { pdffonts "$work/raport.pdf"; fail "embedded: $embedded"; }
# PDF/A-1b with the profile from fonty/.
pdfinfo -meta "$work/raport.pdf" 2>/dev/null | grep -qF "pdfaid:part='1' pdfaid:conformance='B'" ||
    fail "not marked PDF/A-1b"
pages=$(pdfinfo "$work/raport.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
echo "windows report: $(du -k "$work/raport.pdf" | cut -f1) KB, $pages page(s), both fonts embedded, Polish names read back"

# Without its fonts the command refuses with its own exit code and leaves no file.
mv "$dir/fonty" "$dir/fonty-away"
status=0
report bez-fontow.pdf >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 4 ] && grep -q 'czcionki' "$work/out.txt" ||
    fail "without fonty/: exit code $status, $(cat "$work/out.txt")"
[ ! -e "$work/bez-fontow.pdf" ] || fail "a PDF written without fonty/"
mv "$dir/fonty-away" "$dir/fonty"

# Unpacked into a folder with Polish letters: on a system whose code page has
# none of them (Wine's here, Western Windows) the arguments still carry them,
# the recording and the report are found and written under their own names,
# and libharu's narrow file names still reach the fonts, by the folder's short
# name.
polish=$work/"Pomiary Łódź"
mv "$dir" "$polish"
cp "$work/in/zapis.txt" "$polish/zapis źródłowy.txt"
cp "$work/in/zapis.czasy" "$polish/zapis źródłowy.czasy"
printf '[Czujniki]\nT1=ZAŻÓŁĆ GĘŚLĄ JAŹŃ\n' >"$polish/ustawienia łódzkie.ini"
status=0
(cd "$work/elsewhere" && "$wine" "$(winpath "$polish")\\dazod8o-raport.exe" \
    "$(winpath "$polish")\\zapis źródłowy.txt" -o "$(winpath "$polish")\\raport ćwiczebny.pdf" \
    --ustawienia "$(winpath "$polish")\\ustawienia łódzkie.ini" --czujniki 1 \
    --tytul "Zażółć gęślą jaźń") >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.txt"; fail "from \"$polish\": exit code $status"; }
[ -f "$polish/raport ćwiczebny.pdf" ] || { ls "$polish"; fail "no \"raport ćwiczebny.pdf\""; }
text=$(pdftotext -enc UTF-8 "$polish/raport ćwiczebny.pdf" - 2>/dev/null)
for line in "Zażółć gęślą jaźń" "T1 ZAŻÓŁĆ GĘŚLĄ JAŹŃ" "Liczba odczytów:"; do
    grep -qxF "$line" <<<"$text" || { echo "$text"; fail "from \"$polish\": \"$line\" not read back"; }
done
embedded=$(pdffonts "$polish/raport ćwiczebny.pdf" 2>/dev/null |
    awk 'NR > 2 && $(NF-4) == "yes" {print $1}' | sed 's/^[A-Z]*+//; s/,.*//' | LC_ALL=C sort -u |
    tr '\n' ' ')
[ "$embedded" = "DejaVuSans DejaVuSans-Bold " ] || fail "from \"$polish\": embedded: $embedded"
echo "from \"$(basename "$polish")\": Polish title, files and fonts"
