#!/usr/bin/env bash
# Writes the installer's file list (NSIS macros InstallFiles and UninstallFiles)
# for every file in a staged folder, so the installer holds exactly what the
# zip holds and its uninstaller removes exactly that.
#   scripts/nsis-files.sh STAGE_DIR >files.nsh
set -euo pipefail
stage=$(cd "$1" && pwd)
# NSIS reads "$" as the start of a variable; a Windows path has backslashes.
nsis() { printf '%s' "$1" | sed 's/\$/$$/g'; }
win() { nsis "$1" | sed 's|^\.||; s|/|\\|g'; }

cd "$stage"
mapfile -t dirs < <(find . -type d | LC_ALL=C sort)
mapfile -t files < <(find . -type f | LC_ALL=C sort)

echo '!macro InstallFiles'
for dir in "${dirs[@]}"; do
    echo "    SetOutPath \"\$INSTDIR$(win "$dir")\""
    for file in "${files[@]}"; do
        if [ "$(dirname "$file")" = "$dir" ]; then
            echo "    File \"$(nsis "$stage/${file#./}")\""
        fi
    done
done
echo '!macroend'
echo
echo '!macro UninstallFiles'
for file in "${files[@]}"; do
    echo "    Delete \"\$INSTDIR$(win "$file")\""
done
# Innermost folders first; the install folder itself is left to the caller.
for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
    [ "${dirs[i]}" = . ] || echo "    RMDir \"\$INSTDIR$(win "${dirs[i]}")\""
done
echo '!macroend'
