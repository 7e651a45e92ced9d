; What the Start menu entry starts: Quillon in a folder of the user's own.
;
; Quillon reads its icon from .\Quillon.ico and appends what it receives to
; .\log_messages.txt, both in the folder it is started in. The installed
; program's folder under Program Files cannot be written by a user, so this
; starts it in "Documents\Quillon" of the user who starts it, making the
; folder and copying the installed icon into it the first time.
;
; Documents rather than the hidden AppData: log_messages.txt is the user's
; own record, opened in an editor, searched and attached to bug reports, and
; Documents is where a Windows user looks for such a file (Explorer hides
; AppData). The program started as quillon.exe directly, from the zip or a
; console, keeps working in the folder it is started in.
;
; Built by scripts/windows.sh with makensis -DVERSION=... -DICON=...
; -DOUTFILE=...; the installer puts it beside quillon.exe.
; A 64-bit program, like Quillon itself: Wine without its 32-bit part
; (Debian's wine64 alone) runs it too.
Target amd64-unicode
Name "Quillon"
OutFile "${OUTFILE}"
Icon "${ICON}"
RequestExecutionLevel user
SilentInstall silent
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Quillon"
VIAddVersionKey /LANG=1033 "FileDescription" "Quillon launcher"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "Varnock"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT License"

!include FileFunc.nsh

Section
    SetShellVarContext current
    StrCpy $0 "$DOCUMENTS\Quillon"

    ; Whatever goes wrong here, Quillon is still started: its own messages
    ; (icon not found, log file that cannot be opened) tell the user more
    ; than a menu entry that silently does nothing.
    ClearErrors
    CreateDirectory "$0"
    IfErrors use_program_folder
    IfFileExists "$0\Quillon.ico" start
    ; Copied under a name of its own and renamed, so that two starts at
    ; once never let the program read a half-written icon.
    GetTempFileName $2 "$0"
    CopyFiles /SILENT "$EXEDIR\Quillon.ico" "$2"
    Rename "$2" "$0\Quillon.ico"
    Delete "$2"
    Goto start

use_program_folder:
    StrCpy $0 "$EXEDIR"

start:
    ; Exec starts the program in the output folder and does not wait.
    SetOutPath "$0"
    ${GetParameters} $1
    Exec '"$EXEDIR\quillon.exe" $1'
SectionEnd
