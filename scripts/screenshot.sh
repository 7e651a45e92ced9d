#!/usr/bin/env bash
# Makes docs/screenshot.png: both of Quillon's windows on a virtual display.
# Needs a built tree (build/quillon), xvfb, xdotool and imagemagick.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$here/build/quillon}")
out=${2:-$here/docs/screenshot.png}
mkdir -p "$(dirname "$out")"

if [ -z "${QUILLON_SCREENSHOT_INNER:-}" ]; then
    QUILLON_SCREENSHOT_INNER=1 exec xvfb-run -a -s "-screen 0 1200x960x24 -nolisten tcp" "$0" "$binary" "$out"
fi

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$here/resources/Quillon.ico" "$work/"
(cd "$work" && exec "$binary") >/dev/null 2>&1 &
pid=$!
xdotool search --sync --onlyvisible --name '^Quillon - Log$' >/dev/null
xdotool search --sync --onlyvisible --name '^Quillon$' >/dev/null
sleep 1 # let both windows finish painting
# Both windows as placed on screen: main at the top left, log window at (550, 500).
import -window root -crop 1150x900+0+0 +repage "$out"
echo "wrote $out"
