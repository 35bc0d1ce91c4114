#!/usr/bin/env bash
# The PDF report's library and fonts in the Windows build: the zip from
# ./package.sh windows carries DejaVu Sans and its bold in fonty/ with their
# licence; a program of the Windows build placed beside Dazod8O.exe writes, under
# Wine, a PDF with those fonts embedded whose Polish text pdftotext reads back
# letter for letter, also from a folder named with Polish letters. Without
# fonty/ it writes nothing.
#   windows_pdf_test.sh SOURCE_DIR PDF_EXE
set -euo pipefail
src=$1 exe=$2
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
[ "$(ls "$dir/fonty" | LC_ALL=C sort | tr '\n' ' ')" = "DejaVuSans-Bold.ttf DejaVuSans.ttf LICENSE.txt " ] ||
    fail "fonty/ holds: $(ls "$dir/fonty")"
[ "$(tr -d '\r' <"$dir/fonty/LICENSE.txt")" = "$(cat /usr/share/doc/fonts-dejavu-core/copyright)" ] ||
    fail "fonty/LICENSE.txt is not the fonts' licence"
grep -q 'Bitstream Vera' "$dir/fonty/LICENSE.txt" || fail "no Bitstream Vera licence in LICENSE.txt"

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
cp "$exe" "$dir/"
winpath() { echo "Z:${1//\//\\}"; }
# Started from another folder: the fonts are found beside the program, not in
# the working folder.
mkdir "$work/elsewhere"
status=0
(cd "$work/elsewhere" && "$wine" "$(winpath "$dir")\\pdf_fonts_windows.exe" \
    "$(winpath "$work")\\raport.pdf") >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.txt"; fail "exit code $status"; }
[ -s "$work/raport.pdf" ] || fail "no PDF written"
head -c 5 "$work/raport.pdf" | grep -q '^%PDF-' || fail "not a PDF"

pages=$(pdfinfo "$work/raport.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
[ "$pages" = 1 ] || fail "$pages pages"
# poppler reads libharu's ToUnicode map with a warning and still right.
text=$(pdftotext -enc UTF-8 "$work/raport.pdf" - 2>/dev/null)
for line in "Raport pomiarów" "Zażółć gęślą jaźń" "ZAŻÓŁĆ GĘŚLĄ JAŹŃ 21,5 °C"; do
    grep -qxF "$line" <<<"$text" || { echo "$text"; fail "\"$line\" not read back"; }
done
embedded=$(pdffonts "$work/raport.pdf" 2>/dev/null | awk 'NR > 2 && $(NF-4) == "yes" {print $1}' |
    sed 's/^[A-Z]*+//; s/,.*//' | LC_ALL=C sort | tr '\n' ' ')
[ "$embedded" = "DejaVuSans DejaVuSans-Bold " ] || { pdffonts "$work/raport.pdf"; fail "embedded: $embedded"; }

# Unpacked into a folder with Polish letters: on a system whose code page has
# none of them (Wine's here, Western Windows) the fonts are still found.
polish=$work/"Pomiary Łódź"
mv "$dir" "$polish"
dir=$polish
status=0
(cd "$work/elsewhere" && "$wine" "$(winpath "$dir")\\pdf_fonts_windows.exe" \
    "$(winpath "$work")\\raport2.pdf") >"$work/out.txt" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$work/out.txt"; fail "from \"$dir\": exit code $status"; }
grep -qxF "Zażółć gęślą jaźń" <<<"$(pdftotext -enc UTF-8 "$work/raport2.pdf" - 2>/dev/null)" ||
    fail "from \"$dir\": the Polish text not read back"

# Without its fonts the program refuses and leaves no file.
mv "$dir/fonty" "$dir/fonty-away"
status=0
(cd "$dir" && "$wine" pdf_fonts_windows.exe "$(winpath "$work")\\bez-fontow.pdf") \
    >"$work/out2.txt" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -q "^no fonts in" "$work/out2.txt" ||
    fail "without fonty/: exit code $status, $(cat "$work/out2.txt")"
[ ! -e "$work/bez-fontow.pdf" ] || fail "a PDF written without fonty/"
echo "windows pdf: $(du -k "$work/raport.pdf" | cut -f1) KB, one page, both fonts embedded, Polish text read back"
