#!/usr/bin/env bash
# Installs what is missing, builds Quillon and starts it in build/, where its
# icon is and where it keeps log_messages.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" run
"$here/scripts/build.sh" -DQUILLON_BUILD_TESTS=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Quillon is built but needs a graphical desktop to start: no display is set (DISPLAY is empty, as over SSH without X forwarding)." >&2
    exit 1
fi
cd "$here/build"
exec ./quillon
