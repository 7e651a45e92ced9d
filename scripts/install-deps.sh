#!/usr/bin/env bash
# Installs the Debian packages Quillon needs that are not there yet.
# Usage: scripts/install-deps.sh [run|test|fuzz]   (default: test, which holds the others)
set -euo pipefail

# libssl-dev is OpenSSL 3, for TLS; the tests also need the openssl program,
# as a peer and to make certificates.
run_packages=(g++ make cmake pkg-config libwxgtk3.2-dev libgtk-3-dev libssl-dev)
# libFuzzer for Debian 12's clang 14 is in its compiler runtime package.
fuzz_packages=(cmake make clang libclang-rt-14-dev)
test_packages=("${run_packages[@]}" libgtest-dev xvfb xauth libxtst-dev libx11-dev
    libatspi2.0-dev at-spi2-core dbus "${fuzz_packages[@]}"
    openssl dpkg-dev file xdotool desktop-file-utils appstream git clang-tidy cppcheck clang-format ccache)

case "${1:-test}" in
    run) wanted=("${run_packages[@]}") ;;
    test) wanted=("${test_packages[@]}") ;;
    fuzz) wanted=("${fuzz_packages[@]}") ;;
    *) echo "usage: $0 [run|test|fuzz]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Installing packages needs root (or sudo): ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
