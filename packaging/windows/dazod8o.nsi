; The Windows installer, built by ./package.sh windows beside the zip:
;   makensis /INPUTCHARSET UTF8 /DVERSION=2.3.0 /DSTAGE=<staged folder> /DFILES=<list>
;            /DICON=<app/aaaa.ico> /DSIZE_KB=<size> /DOUTFILE=<setup.exe> dazod8o.nsi
; The list of files comes from the staged folder, the same one the zip is made
; of, so the two never differ: FILES defines the macros InstallFiles (the
; File lines) and UninstallFiles (one Delete per file and one RMDir per
; folder, innermost first). RMDir without /r leaves a folder the user put
; anything into.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Dazod8O"
!define MENU_DIR "$SMPROGRAMS\Dazod8O"
!define MENU_PROGRAM "Dazod8O.lnk"
!define MENU_LOGGER "Dazod8O - zapis bez okna (wiersz poleceń).lnk"
!define MENU_README "Dazod8O - przeczytaj (CZYTAJ.txt).lnk"

Name "Dazod8O"
Caption "Dazod8O ${VERSION} - instalacja"
UninstallCaption "Dazod8O ${VERSION} - odinstalowanie"
BrandingText "Dazod8O ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Dazod8O"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\CZYTAJ.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_NOAUTOCLOSE

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Polish"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_POLISH} "ProductName" "Dazod8O"
VIAddVersionKey /LANG=${LANG_POLISH} "CompanyName" "Dazod8O"
VIAddVersionKey /LANG=${LANG_POLISH} "FileDescription" "Instalator programu Dazod8O"
VIAddVersionKey /LANG=${LANG_POLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_POLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_POLISH} "LegalCopyright" "Dazod8O"

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "Dazod8O wymaga 64-bitowego systemu Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Dazod8O"
    ; Shortcuts for every user, as the files are in Program Files for all.
    SetShellVarContext all
    !insertmacro InstallFiles
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Odinstaluj.exe"

    CreateDirectory "${MENU_DIR}"
    CreateShortcut "${MENU_DIR}\${MENU_PROGRAM}" "$INSTDIR\Dazod8O.exe" "" \
        "$INSTDIR\Dazod8O.exe" 0 SW_SHOWNORMAL "" "Program do 8-kanałowego termometru"
    ; The logging command has no window of its own: a console that can call it
    ; by name, in the user's folder (Program Files is not writable there), and
    ; shows its options to begin with.
    CreateShortcut "${MENU_DIR}\${MENU_LOGGER}" "$SYSDIR\cmd.exe" \
        `/k set "PATH=$INSTDIR;%PATH%" && cd /d "%USERPROFILE%" && dazod8o-log.exe --help` \
        "$INSTDIR\Dazod8O.exe" 0 SW_SHOWNORMAL "" "Zapis pomiarów bez okna programu"
    CreateShortcut "${MENU_DIR}\${MENU_README}" "$INSTDIR\CZYTAJ.txt"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Dazod8O"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Dazod8O"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Dazod8O.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Odinstaluj.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Odinstaluj.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the section above put in place, one by one: measurements the
; user saved into the folder, or anything else of theirs, stay with it.
Section "Uninstall"
    SetShellVarContext all
    Delete "${MENU_DIR}\${MENU_PROGRAM}"
    Delete "${MENU_DIR}\${MENU_LOGGER}"
    Delete "${MENU_DIR}\${MENU_README}"
    RMDir "${MENU_DIR}"

    !insertmacro UninstallFiles
    Delete "$INSTDIR\Odinstaluj.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
