#!/usr/bin/env bash
# The Windows job: makes the Windows release with its tests
# (scripts/windows.sh --with-tests), runs those tests under Wine (ctest in
# the build folder) and checks the release itself under Wine
# (scripts/wine-smoke.sh). Exits non-zero when any part failed.
# Usage: scripts/test-windows.sh [--build-dir DIR] [--out DIR]
#   defaults: build-windows and dist, as scripts/windows.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

build_dir=$here/build-windows
out_dir=$here/dist
while [ $# -gt 0 ]; do
    case $1 in
        --build-dir) build_dir=${2:?}; shift ;;
        --out) out_dir=${2:?}; shift ;;
        -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "test-windows.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

"$here/scripts/ensure-packages.sh" wine wine64 xvfb xauth xdotool
bash "$here/scripts/windows.sh" --with-tests --build-dir "$build_dir" --out "$out_dir"
status=0
(cd "$build_dir" && ctest --output-on-failure) || status=1
bash "$here/scripts/wine-smoke.sh" --build-dir "$build_dir" --out "$out_dir" || status=1
exit "$status"
