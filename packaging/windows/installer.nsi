; Quillon's installer: the program into Program Files, a Start menu entry
; and an uninstaller, for all users of the computer.
;
; Built by scripts/windows.sh with makensis -DVERSION=... -DFILES=<folder
; with quillon.exe, quillon-cli.exe, Quillon.ico, README.md, LICENSE.txt> -DLAUNCHER=<the
; launcher built from launcher.nsi> -DOUTFILE=...
; Silent use: quillon-VERSION-setup.exe /S [/D=C:\Other\Folder]
;             "C:\Program Files\Quillon\Uninstall.exe" /S
; A 64-bit installer for the 64-bit program: it runs where the program
; can, it sees the 64-bit Program Files and registry as they are, and Wine
; without its 32-bit part (Debian's wine64 alone) runs it too.
Target amd64-unicode
; makensis warns about any file name with "setup" in it, for the shims old
; Windows versions load into such programs; the name is what users look for,
; and the installer's own manifest declares the Windows versions it knows.
!pragma warning disable 9000
Name "Quillon ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Quillon"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Quillon ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Quillon"
VIAddVersionKey /LANG=1033 "FileDescription" "Quillon ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "Varnock"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT License"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon"

!include MUI2.nsh

!define MUI_ICON "${FILES}\Quillon.ico"
!define MUI_UNICON "${FILES}\Quillon.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "Quillon is installed. Start it from the Start menu; it keeps its log_messages.txt in Documents\Quillon."
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "Quillon"
    SetOutPath "$INSTDIR"
    File "${FILES}\quillon.exe"
    File "${FILES}\quillon-cli.exe"
    File "${FILES}\Quillon.ico"
    File "${FILES}\README.md"
    File "${FILES}\LICENSE.txt"
    File "${LAUNCHER}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; The entry starts the launcher, which runs quillon.exe in the user's
    ; Documents\Quillon (see launcher.nsi).
    CreateShortcut "$SMPROGRAMS\Quillon.lnk" "$INSTDIR\quillon-launcher.exe" "" \
        "$INSTDIR\Quillon.ico" 0 SW_SHOWNORMAL "" "TCP/IP connections by hand"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quillon"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Varnock"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quillon.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer put there. Each user's Documents\Quillon, with
; the log the user may still want, stays.
Section "Uninstall"
    Delete "$SMPROGRAMS\Quillon.lnk"
    Delete "$INSTDIR\quillon.exe"
    Delete "$INSTDIR\quillon-cli.exe"
    Delete "$INSTDIR\quillon-launcher.exe"
    Delete "$INSTDIR\Quillon.ico"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
