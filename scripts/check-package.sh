#!/usr/bin/env bash
# Builds Quillon's Debian package from a configured build tree, installs it
# on this machine, checks what it put where, starts the installed program
# the way the desktop menu does (through the launcher, with a throwaway HOME,
# on a private Xvfb display) and purges the package again.
#
# Usage: scripts/check-package.sh BUILD_DIR
# Exit status: 0 passed, 77 skipped (installing needs root or passwordless
# sudo), anything else failed.
set -euo pipefail

readonly package=quillon
readonly prefix=/usr
readonly launcher=$prefix/libexec/quillon/quillon-launcher
readonly desktop_file=$prefix/share/applications/quillon.desktop
readonly metainfo=$prefix/share/metainfo/example.varnock.Quillon.metainfo.xml
readonly shared_icon=$prefix/share/quillon/Quillon.ico
readonly icon_sizes="16 32 48 64 128 256"
# Left while the package is installed by this check, so that a run killed
# half-way (a CTest timeout kills without warning) is cleaned up by the next
# one, while a quillon that someone installed on purpose is left alone.
readonly marker=/var/tmp/quillon-package-check.installed
# Upper bound for each wait on the program, in seconds.
readonly wait_limit=60

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The part that runs on the private display: started by scripts/xvfb.sh below.
if [ "${1:-}" = --on-display ]; then
    home=$2
    expected_dir="$home/.local/share/quillon"
    out="$home.out"
    program_pid=
    trap '[ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true' EXIT

    # Exactly what the menu runs: the desktop entry's Exec line (a plain
    # path here, as the package's prefix needs no quoting).
    exec_line=$(sed -n 's/^Exec=//p' "$desktop_file")
    [ "$exec_line" = "$launcher" ] || fail "the desktop entry runs '$exec_line', not $launcher"

    # A menu starts programs in the home folder, with no XDG_DATA_HOME set.
    (cd "$home" && exec env -u XDG_DATA_HOME HOME="$home" NO_AT_BRIDGE=1 "$exec_line") \
        >"$out" 2>&1 &
    program_pid=$!

    for title in '^Quillon - Log$' '^Quillon$'; do
        if ! timeout "$wait_limit" xdotool search --sync --onlyvisible --name "$title" >/dev/null; then
            cat "$out" >&2
            shown=$(xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null || true)
            fail "no visible window titled $title within ${wait_limit}s; shown: ${shown:-none}"
        fi
    done
    kill -0 "$program_pid" 2>/dev/null || fail "the program exited after showing its windows"
    # Nothing else, such as the box about a missing icon.
    while read -r window; do
        name=$(xdotool getwindowname "$window" 2>/dev/null) || continue
        case $name in
            'Quillon' | 'Quillon - Log') ;;
            *) fail "an unexpected window is shown: '$name'" ;;
        esac
    done < <(xdotool search --onlyvisible --name '.' 2>/dev/null || true)
    echo "both windows shown, and no other"

    # The launcher must have replaced itself with the installed program,
    # started in the per-user directory.
    [ "$(readlink "/proc/$program_pid/exe")" = "$prefix/bin/quillon" ] ||
        fail "the running program is $(readlink "/proc/$program_pid/exe"), not $prefix/bin/quillon"
    [ "$(readlink "/proc/$program_pid/cwd")" = "$expected_dir" ] ||
        fail "the program runs in $(readlink "/proc/$program_pid/cwd"), not $expected_dir"

    cmp -s "$shared_icon" "$expected_dir/Quillon.ico" ||
        fail "$expected_dir/Quillon.ico is missing or differs from $shared_icon"
    # The program opens its log file while starting; allow it the time.
    deadline=$((SECONDS + wait_limit))
    until [ -f "$expected_dir/log_messages.txt" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "no $expected_dir/log_messages.txt within ${wait_limit}s"
        sleep 0.1
    done
    [ "$(stat -c %a "$expected_dir")" = 700 ] || fail "$expected_dir is not private to its user"
    echo "per-user directory holds:" "$expected_dir"/*

    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    exit 0
fi

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
[ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured Quillon build tree"

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        as_root=(sudo -n)
    else
        echo "skipped: installing the package needs root or passwordless sudo"
        exit 77
    fi
fi
if ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
    echo "skipped: not a Debian system (no dpkg or apt-get)"
    exit 77
fi
for tool in cpack dpkg-shlibdeps objdump ldd desktop-file-validate appstreamcli xdotool Xvfb file; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
done

export DEBIAN_FRONTEND=noninteractive
apt_options=(-y -q --no-install-recommends -o DPkg::Lock::Timeout=120)

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}

# Every package with files on the system, one name a line, sorted for comm.
installed_packages() {
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' |
        awk 'substr($1, 2, 1) != "n" { print $2 }' | LC_ALL=C sort
}

# Installed, half-installed or removed with its configuration kept: any of
# these would be replaced and then purged.
state=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)
if [ -n "$state" ] && [ "${state:1:1}" != n ]; then
    if [ -f "$marker" ]; then
        echo "purging $package left installed by an interrupted run of this check"
        "${as_root[@]}" apt-get purge "${apt_options[@]}" "$package" >/dev/null
        "${as_root[@]}" rm -f "$marker"
    else
        echo "skipped: a $package package is already installed here and this check would replace and purge it"
        exit 77
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-package.XXXXXX")
# apt reads the local package file as its unprivileged download user.
chmod 755 "$work"
new_packages=()
marked=
cleanup() {
    local status=$?
    if [ ${#new_packages[@]} -gt 0 ]; then
        echo "purging: ${new_packages[*]}"
        "${as_root[@]}" apt-get purge "${apt_options[@]}" "${new_packages[@]}" >"$work/purge.log" 2>&1 ||
            { cat "$work/purge.log" >&2; status=1; }
    fi
    if [ -n "$marked" ]; then
        if dpkg-query -W "$package" >/dev/null 2>&1 &&
                [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package")" != "un " ]; then
            echo "FAIL: $package is still on the system after purging" >&2
            status=1
        else
            "${as_root[@]}" rm -f "$marker"
        fi
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

echo "== building the package"
# cpack first brings the build tree up to date (its preinstall step).
(cd "$build" && cpack -G DEB -B "$work/cpack") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/cpack/*.deb)
{ [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
echo "built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# dpkg-shlibdeps names the packages of the libraries the program links.
for library in libc6 libstdc++6 libwxbase3.2 libwxgtk3.2; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library"
done
# Each shared library the program names (OpenSSL's too, once it links them)
# comes from a package it depends on. Debian's files are known to dpkg under
# /lib or /usr/lib, wherever the loader finds them.
needed=$(objdump -p "$build/quillon" | awk '$1 == "NEEDED" { print $2 }')
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:.*//; s/^ *//; s/ *$//')
while read -r soname path; do
    grep -qxF "$soname" <<<"$needed" || continue
    owner=$(dpkg -S "$path" "/usr$path" "${path#/usr}" 2>/dev/null | sed -n '1s/:.*//p' || true)
    [ -n "$owner" ] || fail "no installed package holds $path ($soname), which the program needs"
    grep -qxF "$owner" <<<"$depends_names" || fail "Depends lacks $owner, which holds $soname"
done < <(ldd "$build/quillon" | awk '$2 == "=>" { print $1, $3 }')
for field in Maintainer:Varnock Section:net Homepage:https://www.varnock.example/; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "${field%%:*} is '$value', not '${field#*:}'"
done

echo "== installing it"
before=$(installed_packages)
"${as_root[@]}" touch "$marker"
marked=1
installed=0
"${as_root[@]}" apt-get install "${apt_options[@]}" "$deb" >"$work/install.log" 2>&1 || installed=$?
# Purge whatever came in with it (missing libraries too), and only that.
mapfile -t new_packages < <(LC_ALL=C comm -13 <(echo "$before") <(installed_packages))
[ "$installed" -eq 0 ] || { cat "$work/install.log" >&2; fail "apt-get install failed"; }
is_installed "$package" || fail "$package is not installed after apt-get install"
echo "installed: ${new_packages[*]}"

echo "== checking the installed files"
owned=$(dpkg -L "$package")
expected=("$prefix/bin/quillon" "$prefix/bin/quillon-cli" "$launcher" "$desktop_file" "$metainfo"
          "$shared_icon" "$prefix/share/doc/quillon/copyright" "$prefix/share/man/man1/quillon-cli.1")
for size in $icon_sizes; do
    expected+=("$prefix/share/icons/hicolor/${size}x${size}/apps/quillon.png")
done
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$owned" || fail "the package does not install $path"
    [ -f "$path" ] || fail "$path is not on disk"
done
for path in "$prefix/bin/quillon" "$prefix/bin/quillon-cli" "$launcher"; do
    [ -x "$path" ] || fail "$path is not executable"
done
# The console program runs with no display at all, as in a CI job.
[ "$(env -i PATH=/usr/bin:/bin quillon-cli --version)" = "quillon-cli $(dpkg-query -W -f='${Version}' "$package")" ] ||
    fail "the installed quillon-cli does not run without a display"
man -l "$prefix/share/man/man1/quillon-cli.1" >/dev/null 2>&1 || [ ! -x /usr/bin/man ] ||
    fail "the manual page of quillon-cli does not format"
[ "$(env -i PATH=/usr/local/bin:/usr/bin:/bin sh -c 'command -v quillon')" = "$prefix/bin/quillon" ] ||
    fail "quillon is not found on the PATH as $prefix/bin/quillon"
for size in $icon_sizes; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/quillon.png
    file -b "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a ${size}x${size} PNG"
done
grep -qx 'Categories=\(.*;\)\?Network;.*' "$desktop_file" || fail "the desktop entry is not in the Network category"
grep -qx 'Icon=quillon' "$desktop_file" || fail "the desktop entry does not name the quillon icon"
grep -qF '<launchable type="desktop-id">quillon.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not point at quillon.desktop"
grep -q MIT "$prefix/share/doc/quillon/copyright" || fail "the copyright file does not name the MIT licence"

echo "== desktop-file-validate $desktop_file"
desktop-file-validate "$desktop_file" || fail "desktop-file-validate reports errors"
echo "== appstreamcli validate --no-net $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli reports problems"

echo "== starting it from the launcher under Xvfb"
# A HOME with a space and a quote in it, as the launcher must cope with.
home="$work/home of a user's"
mkdir "$home"
"$(dirname "$0")/xvfb.sh" \
    bash "$0" --on-display "$home" || fail "the installed program did not start as it should"

echo "package check passed"
