#!/usr/bin/env bash
# Checks the Windows release made by scripts/windows.sh under Wine, on a
# private virtual X display:
#
#   program    quillon.exe unpacked from the zip starts in its folder, both
#              windows appear, log_messages.txt is opened there, and closing
#              the windows ends the program with status 1
#   installer  setup.exe /S installs into Program Files with a Start menu
#              entry and an uninstall entry; the installed launcher starts
#              the program in Documents\Quillon; Uninstall.exe /S removes
#              everything but that folder
#   options    quillon.exe --version and --help print and end without a
#              window, and an unknown option is refused
#
# Usage: scripts/wine-smoke.sh [--build-dir DIR] [--out DIR] [CHECK]...
#   default checks: program installer options; exits 0 only when every one
#   passed.
# The Wine prefix is the one of scripts/wine-env.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

build_dir=$here/build-windows
out_dir=$here/dist
checks=()
while [ $# -gt 0 ]; do
    case $1 in
        --build-dir) build_dir=${2:?}; shift ;;
        --out) out_dir=${2:?}; shift ;;
        --inner) inner=yes ;;
        program | installer | options) checks+=("$1") ;;
        -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "wine-smoke.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
[ ${#checks[@]} -gt 0 ] || checks=(program installer options)

# Outside: the packages, then the same script again on its own X display.
if [ "${inner:-}" != yes ]; then
    "$here/scripts/ensure-packages.sh" wine wine64 xvfb xauth xdotool
    exec "$here/scripts/xvfb.sh" \
        "$0" --inner --build-dir "$build_dir" --out "$out_dir" "${checks[@]}"
fi

. "$here/scripts/wine-env.sh"

say() { printf '== %s\n' "$*"; }
failures=0
check_failed() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }

# Polls a command until it succeeds or the deadline (seconds) passes.
wait_for() {
    local seconds=$1
    shift
    local until=$(($(date +%s) + seconds))
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$until" ] || return 1
        sleep 0.5
    done
}
window_shown() { xdotool search --onlyvisible --name "^$1\$"; }
no_window() { ! xdotool search --name "^$1\$"; }
both_windows_shown() { window_shown Quillon && window_shown "Quillon - Log"; }

# Runs "$@" in the background (its process in $started) and waits up to
# 120 s for the program's two windows. Every window hangs from Wine's
# desktop, a process of Wine's own that the first program of a session
# starts: if the windows did not come and that process is not running, the
# session had no desktop. Then everything in it is ended and "$@" runs
# once more in a new session.
start_until_shown() {
    local attempt
    for attempt in 1 2; do
        "$@" &
        started=$!
        wait_for 120 both_windows_shown && return 0
        pgrep -f 'explorer\.exe /desktop' >/dev/null && return 1
        [ "$attempt" -eq 1 ] || return 1
        say "Wine's desktop process did not start; once more in a new session"
        wineserver -k 2>/dev/null || true
        wait "$started" 2>/dev/null || true
        wineserver -w
    done
}

# Windows path -> Linux path in the prefix.
unix_path() { winepath -u "$1" 2>/dev/null; }
documents_folder() { unix_path "$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')\\Documents"; }

# Asks the program's windows to close as a user would (WM_CLOSE to each top
# window of the process), not by killing it.
close_program() { wine taskkill /im quillon.exe >/dev/null 2>&1 || true; }

# Closes the program started as process $1 and sets end_status to its exit
# status; one that does not end within a minute is killed, with everything
# else in the prefix, and reported.
end_program() {
    local pid=$1
    close_program
    if ! wait_for 60 eval "! kill -0 $pid"; then
        check_failed "$2: still running 60 s after being asked to close"
        wineserver -k || true
    fi
    end_status=0
    wait "$pid" || end_status=$?
}

release_version() {
    sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake"
}

check_program() {
    say "program: quillon.exe from the zip"
    local zip work
    zip=$out_dir/quillon-$(release_version)-windows-x64.zip
    [ -f "$zip" ] || { check_failed "no $zip; run scripts/windows.sh first"; return; }
    work=$(mktemp -d)
    unzip -q "$zip" -d "$work"
    local folder=("$work"/quillon-*)
    # Started in its own folder, as Explorer does.
    run_unpacked() { (cd "$folder" && exec wine ./quillon.exe) >"$work/output.txt" 2>&1; }
    if start_until_shown run_unpacked; then
        say "program: both windows shown"
    else
        check_failed "program: the two windows did not appear within 120 s"
    fi
    local pid=$started
    wait_for 30 test -f "$folder/log_messages.txt" ||
        check_failed "program: no log_messages.txt in the program's folder"
    end_program "$pid" program
    [ "$end_status" -eq 1 ] || check_failed "program: ended with status $end_status, not 1"
    rm -rf "$work"
}

check_installer() {
    say "installer: silent install"
    local setup program_files start_menu documents
    setup=$out_dir/quillon-$(release_version)-setup.exe
    [ -f "$setup" ] || { check_failed "no $setup; run scripts/windows.sh first"; return; }
    program_files=$(unix_path 'C:\Program Files\Quillon')
    start_menu=$(unix_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')/Quillon.lnk
    documents=$(documents_folder)/Quillon
    rm -rf "$documents"

    wine "$setup" /S || check_failed "installer: setup.exe /S ended with status $?"
    wineserver -w
    local file
    for file in quillon.exe quillon-launcher.exe Quillon.ico README.md LICENSE.txt Uninstall.exe; do
        [ -f "$program_files/$file" ] || check_failed "installer: $file not in $program_files"
    done
    [ -f "$start_menu" ] || check_failed "installer: no Start menu entry $start_menu"
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon' /v UninstallString \
        >/dev/null 2>&1 || check_failed "installer: no uninstall entry in the registry"

    say "installer: the Start menu's launcher"
    run_launcher() { wine 'C:\Program Files\Quillon\quillon-launcher.exe' >/dev/null 2>&1; }
    start_until_shown run_launcher || check_failed "installer: the installed program showed no windows within 120 s"
    # The launcher starts the program and ends.
    local status=0
    wait "$started" || status=$?
    [ "$status" -eq 0 ] || check_failed "installer: the launcher ended with status $status"
    [ -f "$documents/Quillon.ico" ] || check_failed "installer: no Quillon.ico in $documents"
    wait_for 30 test -f "$documents/log_messages.txt" ||
        check_failed "installer: no log_messages.txt in $documents"
    close_program
    wait_for 60 no_window Quillon || check_failed "installer: the installed program did not close"
    wineserver -w

    say "installer: silent uninstall"
    # The uninstaller copies itself away and runs from there; wineserver -w
    # waits for that copy too.
    wine 'C:\Program Files\Quillon\Uninstall.exe' /S >/dev/null 2>&1 ||
        check_failed "installer: Uninstall.exe /S ended with status $?"
    wineserver -w
    [ ! -e "$program_files" ] || check_failed "installer: $program_files is still there: $(ls "$program_files")"
    [ ! -e "$start_menu" ] || check_failed "installer: the Start menu entry is still there"
    if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon' >/dev/null 2>&1; then
        check_failed "installer: the uninstall entry is still in the registry"
    fi
    [ -f "$documents/log_messages.txt" ] || check_failed "installer: the uninstaller removed the user's log"
    rm -rf "$documents"
}

# A GUI program started from a console under Wine writes to that console.
check_options() {
    say "options: --version, --help, an unknown option"
    local work output status pid
    work=$(mktemp -d)
    cp "$build_dir/quillon.exe" "$work/"
    for option in --version --help --no-such-option; do
        (cd "$work" && exec wine ./quillon.exe "$option") >"$work/output.txt" 2>&1 </dev/null &
        pid=$!
        # Ended, or showing its window instead.
        wait_for 60 eval "! kill -0 $pid || window_shown Quillon" || true
        if window_shown Quillon >/dev/null 2>&1; then
            check_failed "options: $option opened the window"
        fi
        end_program "$pid" "options: $option"
        status=$end_status
        output=$(tr -d '\r' <"$work/output.txt")
        printf '  quillon.exe %s -> status %s, output: %s\n' "$option" "$status" "${output:-(none)}"
        case $option in
            --version) [ "$status" -eq 0 ] && [[ $output == *[0-9].[0-9]* ]] ||
                check_failed "options: --version did not print a version and end with status 0" ;;
            --help) [ "$status" -eq 0 ] && [ -n "$output" ] ||
                check_failed "options: --help did not print help and end with status 0" ;;
            *) [ "$status" -ne 0 ] && [ -n "$output" ] ||
                check_failed "options: an unknown option was not refused with a message" ;;
        esac
    done
    wineserver -w
    rm -rf "$work"
}

prepare_prefix
for check in "${checks[@]}"; do
    "check_$check"
done
# Whatever a failed check left running in this prefix.
wineserver -k 2>/dev/null || true
if [ "$failures" -eq 0 ]; then
    say "all passed: ${checks[*]}"
else
    say "$failures failed"
    exit 1
fi
